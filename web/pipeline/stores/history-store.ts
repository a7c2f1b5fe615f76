// The local history of finished translations, in the page's IndexedDB. The newest 500
// unpinned entries are kept; pinned ones stay until the user removes them.

import { runRequest, runTransaction, sharedConnection, type IdbDatabase } from "./idb";

export interface HistoryEntry {
  id: string;
  ts: number;
  pinned: boolean;
  /** FLORES code, the detected one for a detected run, or "auto" when nothing was detected. */
  source: string;
  target: string;
  sourceText: string;
  resultText: string;
  /** Time of the last pin or unpin; the sync takes it as the entry's change time. */
  updatedAt?: number;
  tier?: string;
  provenance?: string;
}

export interface NewHistoryEntry {
  source: string;
  target: string;
  sourceText: string;
  resultText: string;
}

export const HISTORY_DB_NAME = "parlowen-history-v1";
const DB_VERSION = 1;
const STORE = "history";
export const HISTORY_KEEP_UNPINNED = 500;
export const HISTORY_LIST_LIMIT = 200;

/** One connection per page; concurrent callers share a pending open, a failed one is retried. */
export const openHistoryDb = sharedConnection(HISTORY_DB_NAME, DB_VERSION, (db) => {
  if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: "id" }).createIndex("ts", "ts");
});

function newHistoryId(now: number): string {
  // Only needs to tell apart entries made in the same millisecond.
  const tail = Math.random().toString(36).slice(2, 8);
  return `h${now.toString(36)}${tail}`;
}

function isEntry(value: unknown): value is HistoryEntry {
  return value !== null && typeof value === "object" && typeof (value as { id?: unknown }).id === "string";
}

const byTsNewest = (a: HistoryEntry, b: HistoryEntry) => (b.ts ?? 0) - (a.ts ?? 0);

/** Pinned first, then newest first. */
export function orderHistory(entries: readonly HistoryEntry[]): HistoryEntry[] {
  const pinned = entries.filter((e) => e.pinned === true).sort(byTsNewest);
  const rest = entries.filter((e) => e.pinned !== true).sort(byTsNewest);
  return [...pinned, ...rest];
}

/** Every entry in listing order; failures propagate (the sync must not take a failure for an empty store). */
export async function readAllHistory(): Promise<HistoryEntry[]> {
  const db = await openHistoryDb();
  const records = await runRequest(db, STORE, "readonly", (s) => s.getAll());
  return orderHistory(records.filter(isEntry));
}

export async function listHistory(limit = HISTORY_LIST_LIMIT): Promise<HistoryEntry[]> {
  try {
    return (await readAllHistory()).slice(0, limit);
  } catch {
    return [];
  }
}

/** Stores a finished run; blank texts store nothing. Never fails: a failure answers null. */
export async function addHistory(entry: NewHistoryEntry, now: () => number = Date.now): Promise<string | null> {
  if (!entry.sourceText?.trim() || !entry.resultText?.trim()) return null;
  try {
    const ts = now();
    const record: HistoryEntry = { id: newHistoryId(ts), ts, pinned: false, ...entry };
    const db = await openHistoryDb();
    await runRequest(db, STORE, "readwrite", (s) => s.put(record));
    pruneHistory().catch(() => undefined);
    return record.id;
  } catch {
    return null;
  }
}

/** Stores an entry exactly as given, replacing one with the same id. */
export async function putHistory(entry: HistoryEntry): Promise<void> {
  const db = await openHistoryDb();
  await runRequest(db, STORE, "readwrite", (s) => s.put(entry));
}

export async function removeHistory(id: string): Promise<void> {
  const db = await openHistoryDb();
  await runRequest(db, STORE, "readwrite", (s) => s.delete(id));
}

export async function setHistoryPinned(id: string, pinned: boolean, now: () => number = Date.now): Promise<void> {
  const db = await openHistoryDb();
  await runTransaction(db, STORE, "readwrite", (store) => {
    const read = store.get(id);
    read.onsuccess = () => {
      if (isEntry(read.result)) store.put({ ...read.result, pinned, updatedAt: now() });
    };
  });
}

export async function clearUnpinnedHistory(): Promise<void> {
  const db = await openHistoryDb();
  await runTransaction(db, STORE, "readwrite", (store) => {
    const read = store.getAll();
    read.onsuccess = () => {
      for (const record of read.result) {
        if (isEntry(record) && record.pinned !== true) store.delete(record.id);
      }
    };
  });
}

export async function pruneHistory(): Promise<void> {
  const db = await openHistoryDb();
  await runTransaction(db, STORE, "readwrite", (store) => {
    const read = store.getAll();
    read.onsuccess = () => {
      const unpinned = read.result.filter(isEntry).filter((e) => e.pinned !== true).sort(byTsNewest);
      for (const stale of unpinned.slice(HISTORY_KEEP_UNPINNED)) store.delete(stale.id);
    };
  });
}
