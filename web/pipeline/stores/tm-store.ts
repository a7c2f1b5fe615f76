// The translation memory: stored translations of whole sentences, taken as they are. The
// pipeline only reads it.

import { indexedDbFactory, openDatabase, type IdbDatabase } from "./idb";

/** What the pipeline needs of a translation memory. */
export interface TmStore {
  get(key: string): Promise<string | undefined>;
}

export const TM_DB_NAME = "parlowen-tm-v1";
const DB_VERSION = 1;
const STORE = "tm";

/** "<source>|<target>|<djb2 hash>|<length>" over the sentence's UTF-16 code units. */
export function tmKey(source: string, target: string, sentence: string): string {
  let h = 5381;
  for (let i = 0; i < sentence.length; i++) h = (Math.imul(h, 33) + sentence.charCodeAt(i)) | 0;
  return `${source}|${target}|${h}|${sentence.length}`;
}

/**
 * The translation memory over IndexedDB. A failed opening is kept: every later `get` fails with
 * the same error until the page reloads, so a broken store fails runs consistently instead of
 * silently translating some sentences afresh.
 */
export class IdbTmStore implements TmStore {
  private db: IdbDatabase | null = null;
  private opening: Promise<IdbDatabase> | null = null;

  private open(): Promise<IdbDatabase> {
    if (this.db) return Promise.resolve(this.db);
    if (this.opening) return this.opening;
    const factory = indexedDbFactory();
    if (!factory) {
      this.opening = Promise.reject(new Error("IndexedDB is missing"));
    } else {
      this.opening = openDatabase(
        factory,
        TM_DB_NAME,
        DB_VERSION,
        (db) => {
          if (!db.objectStoreNames.contains(STORE)) {
            db.createObjectStore(STORE, { keyPath: "key" }).createIndex("pair", "pair");
          }
        },
        "IndexedDB open failed",
      ).then((db) => {
        this.db = db;
        // A connection closed under us is opened again on the next `get`.
        const forget = () => {
          if (this.db === db) {
            this.db = null;
            this.opening = null;
          }
        };
        db.onversionchange = () => {
          db.close();
          forget();
        };
        db.onclose = forget;
        return db;
      });
    }
    // Callers see the rejection through `get`; this keeps it from being reported as unhandled.
    this.opening.catch(() => undefined);
    return this.opening;
  }

  // Lookups asked for together (a run asks for all its sentences at once) share one
  // transaction: a transaction each costs a round trip to the storage process per sentence.
  private pending: PendingLookup[] = [];

  get(key: string): Promise<string | undefined> {
    return new Promise((resolve, reject) => {
      this.pending.push({ key, resolve, reject });
      if (this.pending.length > 1) return;
      this.open().then(
        (db) => this.lookUp(db, this.takePending()),
        (error: unknown) => {
          for (const lookup of this.takePending()) lookup.reject(error);
        },
      );
    });
  }

  private takePending(): PendingLookup[] {
    const taken = this.pending;
    this.pending = [];
    return taken;
  }

  private lookUp(db: IdbDatabase, lookups: readonly PendingLookup[]): void {
    const unsettled = new Set(lookups);
    const fail = (error: unknown) => {
      for (const lookup of unsettled) lookup.reject(error ?? new Error("IndexedDB request failed"));
      unsettled.clear();
    };
    try {
      const tx = db.transaction(STORE, "readonly");
      const store = tx.objectStore(STORE);
      tx.onabort = () => fail(tx.error);
      // Making a request takes tens of microseconds, so the requests go out a few hundred at
      // a time, the page getting its turns in between: the next share from the first answer
      // to the present one, while the transaction is still active and the rest of the share
      // keeps the storage busy.
      const ask = (from: number) => {
        const end = Math.min(from + LOOKUPS_PER_REQUEST_TURN, lookups.length);
        for (let i = from; i < end; i++) {
          const lookup = lookups[i];
          const request = store.get(lookup.key);
          const first = i === from && end < lookups.length;
          request.onsuccess = () => {
            unsettled.delete(lookup);
            lookup.resolve(textValue(request.result));
            if (!first) return;
            try {
              ask(end);
            } catch (error) {
              fail(error);
            }
          };
          request.onerror = () => {
            unsettled.delete(lookup);
            lookup.reject(request.error ?? new Error("IndexedDB request failed"));
          };
        }
      };
      ask(0);
    } catch (error) {
      fail(error);
    }
  }
}

/** How many lookups of one transaction are asked for in one turn of the page. */
export const LOOKUPS_PER_REQUEST_TURN = 128;

interface PendingLookup {
  key: string;
  resolve(value: string | undefined): void;
  reject(error: unknown): void;
}

/** The text of a stored record; a record without one (damaged or foreign data) is no hit. */
function textValue(record: unknown): string | undefined {
  if (record === null || typeof record !== "object") return undefined;
  const value = (record as { value?: unknown }).value;
  return typeof value === "string" ? value : undefined;
}

/** An in-memory stand-in, used when a caller passes no store. */
export class MemoryTmStore implements TmStore {
  private readonly map: Map<string, string>;

  constructor(entries?: Iterable<readonly [string, string]>) {
    this.map = new Map(entries);
  }

  async get(key: string): Promise<string | undefined> {
    return this.map.get(key);
  }
}

let pageStore: IdbTmStore | null = null;

/** The page's single translation-memory store, made on first use. */
export function getTmStore(): IdbTmStore {
  pageStore ??= new IdbTmStore();
  return pageStore;
}
