import { describe, expect, it } from "vitest";
import { freshDatabaseEachTest, freshModule, pageGlobals } from "./fresh-db.fixture";
import type { HistoryEntry } from "./history-store";

const freshStore = () => freshModule(() => import("./history-store"));
freshDatabaseEachTest();

const run = (n: number) => ({ source: "eng_Latn", target: "deu_Latn", sourceText: `text ${n}`, resultText: `Text ${n}` });

describe("history store", () => {
  it("stores finished runs with a fresh id and skips blank ones", async () => {
    const store = await freshStore();
    expect(await store.addHistory({ ...run(1), resultText: "  " })).toBeNull();
    expect(await store.addHistory({ ...run(1), sourceText: "" })).toBeNull();
    const id = await store.addHistory(run(1), () => 1_700_000_000_000);
    expect(id).toMatch(/^h[0-9a-z]+$/);
    expect(id!.startsWith(`h${(1_700_000_000_000).toString(36)}`)).toBe(true);
    expect(await store.listHistory()).toEqual([{ id, ts: 1_700_000_000_000, pinned: false, ...run(1) }]);
  });

  it("keeps the newest 500 unpinned entries and every pinned one", async () => {
    const store = await freshStore();
    const pinned: HistoryEntry = { id: "pinned-old", ts: 1, pinned: true, ...run(0) };
    await store.putHistory(pinned);
    for (let i = 1; i <= 500; i++) await store.putHistory({ id: `e${i}`, ts: 1000 + i, pinned: false, ...run(i) });
    await store.addHistory(run(501), () => 5000);
    await store.pruneHistory();
    const all = await store.listHistory(10_000);
    expect(all).toHaveLength(501);
    expect(all[0].id).toBe("pinned-old");
    expect(all.some((e) => e.id === "e1")).toBe(false);
    expect(all.some((e) => e.id === "e2")).toBe(true);
  });

  it("lists pinned entries first, newest first, within the limit", async () => {
    const store = await freshStore();
    for (let i = 0; i < 5; i++) await store.putHistory({ id: `p${i}`, ts: i, pinned: true, ...run(i) });
    await store.putHistory({ id: "new", ts: 100, pinned: false, ...run(9) });
    expect((await store.listHistory(3)).map((e) => e.id)).toEqual(["p4", "p3", "p2"]);
    expect((await store.listHistory()).map((e) => e.id)).toEqual(["p4", "p3", "p2", "p1", "p0", "new"]);
  });

  it("pins and unpins with a change time, ignores unknown ids, and clears only unpinned entries", async () => {
    const store = await freshStore();
    await store.putHistory({ id: "a", ts: 1, pinned: false, ...run(1) });
    await store.putHistory({ id: "b", ts: 2, pinned: false, ...run(2) });
    await store.setHistoryPinned("a", true, () => 77);
    await store.setHistoryPinned("missing", true, () => 78);
    let all = await store.listHistory();
    expect(all.map((e) => [e.id, e.pinned, e.updatedAt])).toEqual([
      ["a", true, 77],
      ["b", false, undefined],
    ]);
    await store.clearUnpinnedHistory();
    await store.setHistoryPinned("a", false, () => 99);
    all = await store.listHistory();
    expect(all.map((e) => [e.id, e.pinned, e.updatedAt])).toEqual([["a", false, 99]]);
  });

  it("answers an empty list and null when IndexedDB is missing, and readAllHistory fails", async () => {
    delete pageGlobals.indexedDB;
    const store = await freshStore();
    expect(await store.listHistory()).toEqual([]);
    expect(await store.addHistory(run(1))).toBeNull();
    await expect(store.readAllHistory()).rejects.toThrow("no IndexedDB");
  });
});
