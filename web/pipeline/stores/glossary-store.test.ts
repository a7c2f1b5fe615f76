import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { freshDatabaseEachTest, freshModule, pageGlobals } from "./fresh-db.fixture";
import { glossaryKey, parseGlossaryKey } from "./glossary-store";

const freshStore = () => freshModule(() => import("./glossary-store"));
freshDatabaseEachTest();
afterEach(() => {
  vi.useRealTimers();
});

describe("glossary keys", () => {
  it.each<[{ term: string; pair?: string; project?: string }, string]>([
    [{ term: "Cloud" }, "*|Cloud"],
    [{ term: "Cloud", pair: "eng_Latn>deu_Latn" }, "eng_Latn>deu_Latn|Cloud"],
    [{ term: "Cloud", pair: "eng_Latn>deu_Latn", project: "docs" }, "docs|eng_Latn>deu_Latn|Cloud"],
    [{ term: "Cloud", project: "docs" }, "docs|*|Cloud"],
    [{ term: "a|b", pair: "eng_Latn>deu_Latn", project: "docs" }, "docs|eng_Latn>deu_Latn|a|b"],
    [{ term: "x|y" }, "*|x|y"],
  ])("%o ⇄ %s", (parts, key) => {
    expect(glossaryKey(parts.term, parts.pair, parts.project)).toBe(key);
    expect(parseGlossaryKey(key)).toEqual(parts);
  });

  it("reads a bare key as a term", () => {
    expect(parseGlossaryKey("Cloud")).toEqual({ term: "Cloud" });
  });
});

describe("glossary store", () => {
  it("replaces an entry with the same key and keeps case variants apart", async () => {
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "Cloud", translation: "Wolke", pair: "eng_Latn>deu_Latn" });
    await g.putGlossaryEntry({ term: "Cloud", translation: "Cloud", pair: "eng_Latn>deu_Latn" });
    await g.putGlossaryEntry({ term: "cloud", translation: "wolke", pair: "eng_Latn>deu_Latn" });
    const list = await g.listGlossary();
    expect(list.map((e) => [e.term, e.translation]).sort()).toEqual([
      ["Cloud", "Cloud"],
      ["cloud", "wolke"],
    ]);
    expect(list.every((e) => !("k" in e))).toBe(true);
  });

  it("stamps entries without updatedAt and keeps an own one", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_700_000_000_000);
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "a", translation: "A" });
    await g.putGlossaryEntry({ term: "b", translation: "B", updatedAt: 42 });
    const byTerm = Object.fromEntries((await g.listGlossary()).map((e) => [e.term, e.updatedAt]));
    expect(byTerm).toEqual({ a: 1_700_000_000_000, b: 42 });
  });

  it("deletes one entry by term, pair and project, and clears all", async () => {
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "a", translation: "A" });
    await g.putGlossaryEntry({ term: "a", translation: "A2", pair: "eng_Latn>spa_Latn" });
    await g.putGlossaryEntry({ term: "a", translation: "A3", pair: "eng_Latn>spa_Latn", project: "p" });
    await g.deleteGlossaryEntry("a", "eng_Latn>spa_Latn");
    expect((await g.listGlossary()).map((e) => e.translation).sort()).toEqual(["A", "A3"]);
    await g.clearGlossary();
    expect(await g.listGlossary()).toEqual([]);
  });

  it("removes only the entry of the given project and says whether it found one", async () => {
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "a", translation: "A", project: "p" });
    expect(await g.removeGlossaryEntry("a")).toBe(false);
    expect((await g.listGlossary()).map((e) => e.translation)).toEqual(["A"]);
    expect(await g.removeGlossaryEntry("a", undefined, "p")).toBe(true);
    expect(await g.listGlossary()).toEqual([]);
  });

  it("selects the entries of a run's pair", async () => {
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "any", translation: "1" });
    await g.putGlossaryEntry({ term: "es", translation: "2", pair: "eng_Latn>spa_Latn" });
    await g.putGlossaryEntry({ term: "fr", translation: "3", pair: "eng_Latn>fra_Latn" });
    await g.putGlossaryEntry({ term: "proj", translation: "4", project: "docs" });
    const terms = async (source: string, target: string, project?: string) =>
      (await g.glossaryForPair(source, target, project)).map((e) => e.term).sort();
    expect(await terms("eng_Latn", "spa_Latn")).toEqual(["any", "es"]);
    expect(await terms("auto", "spa_Latn")).toEqual(["any", "es"]);
    expect(await terms("fra_Latn", "spa_Latn")).toEqual(["any"]);
    expect(await terms("eng_Latn", "spa_Latn", "docs")).toEqual(["any", "es", "proj"]);
  });

  it("tolerates damaged records in the pair filter", async () => {
    const g = await freshStore();
    await g.putGlossaryEntry({ term: "bad", translation: "x", pair: 7 as unknown as string });
    await g.putGlossaryEntry({ term: "ok", translation: "y" });
    expect((await g.glossaryForPair("auto", "spa_Latn")).map((e) => e.term)).toEqual(["ok"]);
  });
});

describe("glossary store failures", () => {
  it("gives an empty glossary without IndexedDB and reports the others", async () => {
    delete pageGlobals.indexedDB;
    const g = await freshStore();
    expect(await g.glossaryForPair("eng_Latn", "spa_Latn")).toEqual([]);
    await expect(g.listGlossary()).rejects.toThrow("no IndexedDB");
  });

  it("forgets a failed opening and tries again on the next call", async () => {
    const real = new IDBFactory();
    let fail = true;
    pageGlobals.indexedDB = {
      open(name: string, version?: number) {
        if (fail) throw new Error("disk on fire");
        return real.open(name, version);
      },
    };
    const g = await freshStore();
    await expect(g.putGlossaryEntry({ term: "a", translation: "A" })).rejects.toThrow("disk on fire");
    expect(await g.glossaryForPair("eng_Latn", "spa_Latn")).toEqual([]);
    fail = false;
    await g.putGlossaryEntry({ term: "a", translation: "A" });
    expect((await g.glossaryForPair("eng_Latn", "spa_Latn")).map((e) => e.term)).toEqual(["a"]);
  });

  it("shares one opening among concurrent callers", async () => {
    const real = new IDBFactory();
    const open = vi.fn((name: string, version?: number) => real.open(name, version));
    pageGlobals.indexedDB = { open };
    const g = await freshStore();
    await Promise.all([g.listGlossary(), g.listGlossary(), g.glossaryForPair("auto", "spa_Latn")]);
    await g.listGlossary();
    expect(open).toHaveBeenCalledTimes(1);
  });
});
