import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it } from "vitest";
import type { IdbFactory } from "../../pipeline/index";
import { IdbTopicPackStore, TOPIC_DB_NAME } from "./topic-store";
import type { TopicPack } from "./topics";

const globals = globalThis as { indexedDB?: unknown };
afterEach(() => {
  delete globals.indexedDB;
});

const pack = (entries: TopicPack["entries"], pair = "eng_Latn>deu_Latn"): TopicPack => ({
  format: 1,
  topic: "medical",
  pair,
  source: "wikidata",
  snapshot: "2026-02-03",
  entries,
});

/** Puts a record into the store as something else might have left it. */
async function putRaw(factory: IDBFactory, record: unknown): Promise<void> {
  await new IdbTopicPackStore(factory as unknown as IdbFactory).get("medical", "x", "y"); // creates the store
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const open = factory.open(TOPIC_DB_NAME, 1);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction("packs", "readwrite");
    tx.objectStore("packs").put(record);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}

describe("topic pack store", () => {
  it("keeps a pack per topic and pair, a new save replacing the old one", async () => {
    const factory = new IDBFactory();
    const store = new IdbTopicPackStore(factory as unknown as IdbFactory);
    await store.save(pack([{ term: "fever", translation: "Fieber", sub: "Symptoms" }]));
    await store.save(pack([{ term: "cough", translation: "toux" }], "eng_Latn>fra_Latn"));
    await store.save(pack([{ term: "fever", translation: "Fieber" }, { term: "cough", translation: "Husten" }]));
    // Another store over the same database, as after a restart.
    const again = new IdbTopicPackStore(factory as unknown as IdbFactory);
    expect((await again.get("medical", "eng_Latn", "deu_Latn"))?.entries).toEqual([
      { term: "fever", translation: "Fieber" },
      { term: "cough", translation: "Husten" },
    ]);
    expect(await again.get("medical", "eng_Latn", "fra_Latn")).toEqual(pack([{ term: "cough", translation: "toux" }], "eng_Latn>fra_Latn"));
    expect(await again.get("medical", "deu_Latn", "eng_Latn")).toBeUndefined();
    expect(await again.get("legal", "eng_Latn", "deu_Latn")).toBeUndefined();
  });

  it.each([
    ["", "eng_Latn"],
    ["general", "eng_Latn"],
    ["medical", "auto"],
  ])("answers none for the topic %j from %j without opening the database", async (topic, source) => {
    const store = new IdbTopicPackStore({ open: () => { throw new Error("opened"); } });
    expect(await store.get(topic, source, "deu_Latn")).toBeUndefined();
  });

  it("reads back only the entries whose term and translation are text", async () => {
    const factory = new IDBFactory();
    await putRaw(factory, {
      k: "medical.eng_Latn-deu_Latn.json",
      pack: {
        format: 1,
        topic: "medical",
        pair: "eng_Latn>deu_Latn",
        snapshot: "2026-02-03",
        entries: [
          { term: "fever", translation: "Fieber", sub: "Symptoms" },
          { term: { toString: "x" }, translation: "Objekt" },
          { term: "lung", translation: 42 },
          null,
          "cough",
          { term: "cough", translation: "Husten", sub: 7, extra: "<img src=x>" },
        ],
      },
    });
    const read = await new IdbTopicPackStore(factory as unknown as IdbFactory).get("medical", "eng_Latn", "deu_Latn");
    expect(read?.entries).toEqual([
      { term: "fever", translation: "Fieber", sub: "Symptoms" },
      { term: "cough", translation: "Husten" },
    ]);
  });

  it.each([
    ["another format", { format: 2, entries: [] }],
    ["entries that are no list", { format: 1, entries: { term: "fever" } }],
    ["no pack", undefined],
  ])("answers none for a record with %s", async (_name, stored) => {
    const factory = new IDBFactory();
    await putRaw(factory, { k: "medical.eng_Latn-deu_Latn.json", pack: stored });
    expect(await new IdbTopicPackStore(factory as unknown as IdbFactory).get("medical", "eng_Latn", "deu_Latn")).toBeUndefined();
  });

  it("fails to save without IndexedDB, and reads nothing", async () => {
    const store = new IdbTopicPackStore();
    await expect(store.save(pack([]))).rejects.toThrow("IdbTopicPackStore: no IndexedDB in this environment");
    expect(await store.get("medical", "eng_Latn", "deu_Latn")).toBeUndefined();
  });

  it("tries to open again after a failed open, sharing one open between concurrent callers", async () => {
    const real = new IDBFactory();
    let opens = 0;
    const factory: IdbFactory = {
      open: (name, version) => {
        opens++;
        if (opens === 1) throw new Error("disk unavailable");
        return real.open(name, version) as unknown as ReturnType<IdbFactory["open"]>;
      },
    };
    const store = new IdbTopicPackStore(factory);
    await expect(store.save(pack([]))).rejects.toThrow("disk unavailable");
    await Promise.all([store.save(pack([{ term: "fever", translation: "Fieber" }])), store.get("medical", "eng_Latn", "deu_Latn")]);
    expect(opens).toBe(2);
    expect((await store.get("medical", "eng_Latn", "deu_Latn"))?.entries.length).toBe(1);
  });

  it("refuses a pack whose pair names no two languages", async () => {
    const store = new IdbTopicPackStore(new IDBFactory() as unknown as IdbFactory);
    await expect(store.save(pack([], "eng_Latn"))).rejects.toThrow("Not a language pair");
  });
});
