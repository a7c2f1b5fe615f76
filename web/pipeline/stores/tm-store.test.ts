import { IDBDatabase, IDBFactory, IDBKeyRange, IDBObjectStore } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { IdbTmStore, LOOKUPS_PER_REQUEST_TURN, MIN_PAIR_KEYS, MemoryTmStore, TM_DB_NAME, tmKey } from "./tm-store";

const globals = globalThis as { indexedDB?: unknown; IDBKeyRange?: unknown };

/** A page's IndexedDB: the factory and, unless left out, its key ranges. */
function useIndexedDb(factory: IDBFactory, { keyRanges = true } = {}): void {
  globals.indexedDB = factory;
  if (keyRanges) globals.IDBKeyRange = IDBKeyRange;
}

afterEach(() => {
  delete globals.indexedDB;
  delete globals.IDBKeyRange;
});

/** Seeds the memory the way an older build or a developer tool would have written it. */
async function seed(factory: IDBFactory, records: object[]): Promise<void> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const req = factory.open(TM_DB_NAME, 1);
    req.onupgradeneeded = () => req.result.createObjectStore("tm", { keyPath: "key" }).createIndex("pair", "pair");
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction("tm", "readwrite");
    for (const r of records) tx.objectStore("tm").put(r);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}

describe("tmKey", () => {
  it.each([
    ["abc", "eng_Latn|spa_Latn|193485963|3"],
    ["", "eng_Latn|spa_Latn|5381|0"],
    // Long enough to overflow 32 bits: the hash wraps to a signed value.
    ["The quick brown fox", "eng_Latn|spa_Latn|-1748763400|19"],
    ["😀", "eng_Latn|spa_Latn|7743522|2"],
  ])("%j", (sentence, key) => {
    expect(tmKey("eng_Latn", "spa_Latn", sentence)).toBe(key);
  });

  it("tells apart a trailing space", () => {
    expect(tmKey("eng_Latn", "spa_Latn", "abc ")).not.toBe(tmKey("eng_Latn", "spa_Latn", "abc"));
  });
});

describe("IdbTmStore", () => {
  it("answers stored values and nothing for misses or records without a text value", async () => {
    const factory = new IDBFactory();
    useIndexedDb(factory);
    const key = tmKey("eng_Latn", "spa_Latn", "Hello.");
    await seed(factory, [
      { key, value: "Hola.", pair: "eng_Latn|spa_Latn" },
      { key: "broken", value: { nested: true } },
    ]);
    const store = new IdbTmStore();
    expect(await store.get(key)).toBe("Hola.");
    expect(await store.get("missing")).toBeUndefined();
    expect(await store.get("broken")).toBeUndefined();
  });

  it("answers lookups asked together from one transaction, each with its own value", async () => {
    const factory = new IDBFactory();
    useIndexedDb(factory);
    const keys = ["One.", "Two.", "Three."].map((s) => tmKey("eng_Latn", "spa_Latn", s));
    await seed(factory, [
      { key: keys[0], value: "Uno.", pair: "eng_Latn|spa_Latn" },
      { key: keys[2], value: "Tres.", pair: "eng_Latn|spa_Latn" },
    ]);
    const store = new IdbTmStore();
    const transaction = vi.spyOn(IDBDatabase.prototype, "transaction");
    try {
      expect(await Promise.all(keys.map((k) => store.get(k)))).toEqual(["Uno.", undefined, "Tres."]);
      expect(transaction).toHaveBeenCalledTimes(1);
      // A later lookup is not left behind by the finished batch.
      expect(await store.get(keys[2])).toBe("Tres.");
      expect(transaction).toHaveBeenCalledTimes(2);
    } finally {
      transaction.mockRestore();
    }
  });

  it("asks a long batch a share at a time, all in one transaction, each lookup with its own answer", async () => {
    const factory = new IDBFactory();
    useIndexedDb(factory);
    const count = 4 * LOOKUPS_PER_REQUEST_TURN + 3;
    const sentences = Array.from({ length: count }, (_, i) => `Sentence ${i}.`);
    const keys = sentences.map((s) => tmKey("eng_Latn", "spa_Latn", s));
    // Every sentence is stored, each with its own text, so that every one is read and answers
    // cannot line up by accident.
    await seed(
      factory,
      keys.map((key, i) => ({ key, value: `Frase ${i}.`, pair: "eng_Latn|spa_Latn" })),
    );
    const store = new IdbTmStore();
    const transaction = vi.spyOn(IDBDatabase.prototype, "transaction");
    const get = vi.spyOn(IDBObjectStore.prototype, "get");
    try {
      let askedAtFirstAnswer = -1;
      const lookups = keys.map((k) => store.get(k));
      void lookups[0].then(() => (askedAtFirstAnswer = get.mock.calls.length));
      const answers = await Promise.all(lookups);
      expect(answers).toEqual(sentences.map((_, i) => `Frase ${i}.`));
      // The first answer asks for the second share; the rest wait for the second share's first.
      expect(askedAtFirstAnswer).toBe(2 * LOOKUPS_PER_REQUEST_TURN);
      expect(get).toHaveBeenCalledTimes(count);
      expect(transaction).toHaveBeenCalledTimes(1);
    } finally {
      get.mockRestore();
      transaction.mockRestore();
    }
  });

  // A run's sentences share a pair; records of another pair, or without a pair field, sit
  // beside them.
  const PAIR_RECORDS = [
    { key: tmKey("eng_Latn", "spa_Latn", "Two."), value: "Dos.", pair: "eng_Latn|spa_Latn" },
    { key: tmKey("eng_Latn", "spa_Latn", "Four."), value: "Cuatro." },
    { key: tmKey("eng_Latn", "fra_Latn", "One."), value: "Un.", pair: "eng_Latn|fra_Latn" },
    { key: tmKey("eng_Latn", "spa_Latnx", "One."), value: "Not this one." },
  ];
  const RUN = ["One.", "Two.", "Three.", "Four."];
  it.each([
    ["reads only the records of the run's pair that the store holds", { keyRanges: true, filler: 0, reads: 2 }],
    ["reads every sentence where the platform has no key ranges", { keyRanges: false, filler: 0, reads: 4 }],
    ["reads every sentence of a pair with more keys than it would read at once", { keyRanges: true, filler: MIN_PAIR_KEYS, reads: 4 }],
  ])("%s", async (_, { keyRanges, filler, reads }) => {
    const factory = new IDBFactory();
    useIndexedDb(factory, { keyRanges });
    const fillers = Array.from({ length: filler }, (_, i) => ({ key: tmKey("eng_Latn", "spa_Latn", `Filler ${i}.`), value: "x" }));
    await seed(factory, [...PAIR_RECORDS, ...fillers]);
    const store = new IdbTmStore();
    const transaction = vi.spyOn(IDBDatabase.prototype, "transaction");
    const get = vi.spyOn(IDBObjectStore.prototype, "get");
    try {
      const answers = await Promise.all(RUN.map((sentence) => store.get(tmKey("eng_Latn", "spa_Latn", sentence))));
      expect(answers).toEqual([undefined, "Dos.", undefined, "Cuatro."]);
      expect(get).toHaveBeenCalledTimes(reads);
      expect(transaction).toHaveBeenCalledTimes(1);
    } finally {
      get.mockRestore();
      transaction.mockRestore();
    }
  });

  it("fails the lookups not yet answered, asked or not, when a long batch's transaction aborts", async () => {
    const factory = new IDBFactory();
    useIndexedDb(factory);
    const keys = Array.from({ length: LOOKUPS_PER_REQUEST_TURN + 10 }, (_, i) => `key ${i}`);
    await seed(factory, [{ key: keys[0], value: "Uno.", pair: "eng_Latn|spa_Latn" }]);
    const store = new IdbTmStore();
    const get = vi.spyOn(IDBObjectStore.prototype, "get");
    try {
      const lookups = keys.map((k) => store.get(k));
      // Once the first answer is in, the transaction is aborted under the store.
      const first = await lookups[0];
      (get.mock.contexts[0] as IDBObjectStore).transaction.abort();
      const rest = await Promise.allSettled(lookups.slice(1));
      expect(first).toBe("Uno.");
      expect(new Set(rest.map((r) => r.status))).toEqual(new Set(["rejected"]));
    } finally {
      get.mockRestore();
    }
  });

  it("fails every lookup of a batch whose transaction cannot start", async () => {
    const factory = new IDBFactory();
    useIndexedDb(factory);
    // A database at the current version without the store: nothing upgrades it.
    await new Promise<void>((resolve, reject) => {
      const req = factory.open(TM_DB_NAME, 1);
      req.onupgradeneeded = () => req.result.createObjectStore("other");
      req.onsuccess = () => {
        req.result.close();
        resolve();
      };
      req.onerror = () => reject(req.error);
    });
    const store = new IdbTmStore();
    const results = await Promise.allSettled([store.get("a"), store.get("b")]);
    expect(results.map((r) => r.status)).toEqual(["rejected", "rejected"]);
  });

  it("creates its database on first use when none exists", async () => {
    globals.indexedDB = new IDBFactory();
    expect(await new IdbTmStore().get("x")).toBeUndefined();
  });

  it("looks IndexedDB up when it opens, not when it is made", async () => {
    const store = new IdbTmStore();
    globals.indexedDB = new IDBFactory();
    expect(await store.get("x")).toBeUndefined();
  });

  it("keeps failing after a failed opening", async () => {
    const store = new IdbTmStore();
    await expect(store.get("x")).rejects.toThrow("IndexedDB is missing");
    globals.indexedDB = new IDBFactory();
    await expect(store.get("x")).rejects.toThrow("IndexedDB is missing");
  });

  it("passes on the error of a failed open", async () => {
    const open = vi.fn(() => {
      throw new Error("quota");
    });
    globals.indexedDB = { open };
    const store = new IdbTmStore();
    await expect(Promise.all([store.get("a"), store.get("b")])).rejects.toThrow("quota");
    await expect(store.get("c")).rejects.toThrow("quota");
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe("MemoryTmStore", () => {
  it("is empty unless seeded", async () => {
    expect(await new MemoryTmStore().get("k")).toBeUndefined();
    expect(await new MemoryTmStore([["k", "v"]]).get("k")).toBe("v");
  });
});
