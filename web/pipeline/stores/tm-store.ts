// The translation memory: stored translations of whole sentences, taken as they are. The
// pipeline only reads it.

import { indexedDbFactory, keyRangeBetween, openDatabase, type IdbDatabase, type IdbObjectStore } from "./idb";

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
      const answer = (lookup: PendingLookup, value: string | undefined) => {
        unsettled.delete(lookup);
        lookup.resolve(value);
      };
      const reject = (lookup: PendingLookup, error: unknown) => {
        unsettled.delete(lookup);
        lookup.reject(error ?? new Error("IndexedDB request failed"));
      };
      const askEach = (list: readonly PendingLookup[]) => askInShares(store, list, answer, reject, fail);
      const { byPair, unpaired } = groupByPair(lookups);
      for (const [pair, group] of byPair) {
        const range = keyRangeBetween(pair, `${pair}\uffff`);
        if (range === undefined) {
          askEach(group);
          continue;
        }
        // A sentence's key begins with its pair, so one request tells which of a run's
        // sentences the store holds; only those are read. A pair with more keys than a few
        // times the run's sentences is cheaper asked sentence by sentence.
        const limit = Math.max(MIN_PAIR_KEYS, PAIR_KEYS_PER_LOOKUP * group.length);
        const request = store.getAllKeys(range, limit);
        request.onsuccess = () => {
          const keys = request.result;
          if (keys.length >= limit) {
            askEach(group);
            return;
          }
          const held = new Set(keys);
          const present: PendingLookup[] = [];
          for (const lookup of group) {
            if (held.has(lookup.key)) present.push(lookup);
            else answer(lookup, undefined);
          }
          askEach(present);
        };
        request.onerror = () => {
          for (const lookup of group) reject(lookup, request.error);
        };
      }
      askEach(unpaired);
    } catch (error) {
      fail(error);
    }
  }
}

/** The lookups by the pair their key begins with ("<source>|<target>|"), and those of other keys. */
function groupByPair(lookups: readonly PendingLookup[]): { byPair: Map<string, PendingLookup[]>; unpaired: PendingLookup[] } {
  const byPair = new Map<string, PendingLookup[]>();
  const unpaired: PendingLookup[] = [];
  for (const lookup of lookups) {
    const first = lookup.key.indexOf("|");
    const second = first < 0 ? -1 : lookup.key.indexOf("|", first + 1);
    if (second < 0) {
      unpaired.push(lookup);
      continue;
    }
    const pair = lookup.key.slice(0, second + 1);
    const group = byPair.get(pair);
    if (group) group.push(lookup);
    else byPair.set(pair, [lookup]);
  }
  return { byPair, unpaired };
}

/**
 * Reads each lookup's record in the store's transaction. Making a request takes tens of
 * microseconds, so the requests go out a few hundred at a time, the page getting its turns in
 * between: the next share from the first answer to the present one, while the transaction is
 * still active and the rest of the share keeps the storage busy.
 */
function askInShares(
  store: IdbObjectStore,
  lookups: readonly PendingLookup[],
  answer: (lookup: PendingLookup, value: string | undefined) => void,
  reject: (lookup: PendingLookup, error: unknown) => void,
  fail: (error: unknown) => void,
): void {
  const ask = (from: number) => {
    const end = Math.min(from + LOOKUPS_PER_REQUEST_TURN, lookups.length);
    for (let i = from; i < end; i++) {
      const lookup = lookups[i];
      const request = store.get(lookup.key);
      const first = i === from && end < lookups.length;
      request.onsuccess = () => {
        answer(lookup, textValue(request.result));
        if (!first) return;
        try {
          ask(end);
        } catch (error) {
          fail(error);
        }
      };
      request.onerror = () => reject(lookup, request.error);
    }
  };
  ask(0);
}

/** How many lookups of one transaction are asked for in one turn of the page. */
export const LOOKUPS_PER_REQUEST_TURN = 128;

/** The keys of a pair read at once are at most this many per lookup, or `MIN_PAIR_KEYS`. */
const PAIR_KEYS_PER_LOOKUP = 4;
export const MIN_PAIR_KEYS = 1024;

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
