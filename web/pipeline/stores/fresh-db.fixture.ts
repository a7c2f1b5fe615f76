// A database of its own for every test of a store, and the store's module loaded afresh, so
// no test meets a connection another one opened.
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, vi } from "vitest";

/** The page's IndexedDB slot; a test may empty it or put a failing one there. */
export const pageGlobals = globalThis as { indexedDB?: unknown };

export function freshDatabaseEachTest(): void {
  beforeEach(() => {
    pageGlobals.indexedDB = new IDBFactory();
  });
  afterEach(() => {
    delete pageGlobals.indexedDB;
  });
}

export async function freshModule<T>(load: () => Promise<T>): Promise<T> {
  vi.resetModules();
  return load();
}
