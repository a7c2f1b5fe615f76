import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { validGlossaryRecord, validHistoryRecord } from "./adapters";

const globals = globalThis as { indexedDB?: unknown };
beforeEach(() => {
  globals.indexedDB = new IDBFactory();
  vi.resetModules();
});
afterEach(() => {
  delete globals.indexedDB;
});

describe("dataset adapters over the real stores", () => {
  it("history: change time from updatedAt or ts, tier and provenance added, removal of a missing entry ignored", async () => {
    const store = await import("../pipeline/stores/history-store");
    const { historySyncAdapter } = await import("./adapters");
    await store.putHistory({ id: "a", ts: 5, pinned: false, source: "auto", target: "deu_Latn", sourceText: "x", resultText: "y" });
    await store.putHistory({ id: "b", ts: 6, pinned: true, updatedAt: 9, tier: "fast", source: "auto", target: "deu_Latn", sourceText: "x", resultText: "y" });
    const adapter = historySyncAdapter();
    const records = await adapter.read();
    expect(records.a).toEqual({ u: 5, v: expect.objectContaining({ id: "a", tier: "best", provenance: "device" }) });
    expect(records.b.u).toBe(9);
    expect((records.b.v as { tier: string }).tier).toBe("fast");
    await adapter.removeKey("never-there");
    await adapter.upsert("c", { id: "c", ts: 1, pinned: false, source: "a", target: "b", sourceText: "s", resultText: "r", tier: "best", provenance: "device" });
    expect((await store.listHistory()).map((e) => e.id)).toEqual(["b", "a", "c"]);
  });

  it("history: a store that cannot be read fails the read instead of looking empty", async () => {
    delete globals.indexedDB;
    const { historySyncAdapter } = await import("./adapters");
    await expect(historySyncAdapter().read()).rejects.toThrow("no IndexedDB");
  });

  it("glossary: keyed by term, pair and project, removed through its key", async () => {
    const glossary = await import("../pipeline/stores/glossary-store");
    const { glossarySyncAdapter } = await import("./adapters");
    await glossary.putGlossaryEntry({ term: "a", translation: "A", pair: "eng_Latn>deu_Latn", project: "p", updatedAt: 3 });
    const adapter = glossarySyncAdapter();
    expect(Object.keys(await adapter.read())).toEqual(["p|eng_Latn>deu_Latn|a"]);
    await adapter.removeKey("p|eng_Latn>deu_Latn|a");
    expect(await glossary.listGlossary()).toEqual([]);
  });
});

describe("record checks", () => {
  const entry = { id: "h1", ts: 1, source: "auto", target: "deu_Latn", sourceText: "s", resultText: "r" };
  it.each<[string, unknown, boolean]>([
    ["h1", entry, true],
    ["h2", entry, false],
    ["h1", { ...entry, sourceText: 5 }, false],
    ["h1", { term: "h1", translation: "x" }, false],
  ])("history %s %j", (key, value, ok) => {
    expect(validHistoryRecord(key, value)).toBe(ok);
  });
  it.each<[string, unknown, boolean]>([
    ["*|cloud", { term: "cloud", translation: "Wolke" }, true],
    ["eng_Latn>deu_Latn|cloud", { term: "cloud", translation: "Wolke", pair: "eng_Latn>deu_Latn" }, true],
    ["*|cloud", { term: "cloud", translation: "Wolke", pair: "eng_Latn>deu_Latn" }, false],
    ["*|cloud", { term: "cloud" }, false],
    ["*|cloud", entry, false],
  ])("glossary %s %j", (key, value, ok) => {
    expect(validGlossaryRecord(key, value)).toBe(ok);
  });
});
