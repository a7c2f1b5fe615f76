import { describe, expect, it } from "vitest";
import type { GlossaryEntry, SentenceResult } from "../pipeline/index";
import { CORRECTION_ENGINE, LiveTermState, liveTermNotes } from "./live-terms";

const BASE: GlossaryEntry[] = [{ term: "river", translation: "Fluss", pair: "eng_Latn>deu_Latn" }];

const row = (index: number, text: string): SentenceResult => ({
  index,
  source: `source ${index}`,
  text,
  engine: "apertium",
  fromCache: false,
  warnings: [],
});

describe("live term state", () => {
  it("answers the base glossary itself until a term is set, then a new list on every change", () => {
    const state = new LiveTermState(BASE, 3);
    expect(state.liveGlossary()).toBe(BASE);
    state.setLiveTerm("bank", "Ufer");
    const first = state.liveGlossary();
    expect(first).not.toBe(BASE);
    expect(state.liveGlossary()).toBe(first);
    expect(first).toEqual([{ term: "bank", translation: "Ufer" }, ...BASE]);
    state.setLiveTerm("Bank", "Bankhaus");
    const second = state.liveGlossary();
    expect(second).not.toBe(first);
    expect(second).toEqual([{ term: "Bank", translation: "Bankhaus" }, ...BASE]);
    expect(state.terms).toEqual([{ term: "Bank", translation: "Bankhaus" }]);
  });

  it("keeps the newest first, one per term compared trimmed and in lower case", () => {
    const state = new LiveTermState([], 2);
    state.setLiveTerm(" loan ", " Darlehen ");
    state.setLiveTerm("bank", "Ufer");
    state.setLiveTerm("LOAN", "Kredit");
    expect(state.terms).toEqual([
      { term: "LOAN", translation: "Kredit" },
      { term: "bank", translation: "Ufer" },
    ]);
  });

  it.each([
    ["", "Ufer"],
    ["bank", "  "],
    [" ", ""],
  ])("ignores a blank side (%j → %j)", (term, translation) => {
    const state = new LiveTermState(BASE, 1);
    expect(state.setLiveTerm(term, translation)).toBeUndefined();
    expect(state.liveGlossary()).toBe(BASE);
  });

  it.each([
    {
      name: "sentences still to come, none finished with the term",
      done: [row(0, "Die Kasse ist zu.")],
      total: 3,
      note: liveTermNotes.toCome("Ufer", 2),
      retro: null,
    },
    {
      name: "every sentence finished, two still saying the term",
      done: [row(0, "Die bank ist zu."), row(1, "Ein Haus."), row(2, "Bank und BANK.")],
      total: 3,
      note: liveTermNotes.restOfText("Ufer"),
      retro: { term: "bank", translation: "Ufer", count: 2 },
    },
    {
      name: "the term only inside a longer word does not count",
      done: [row(0, "Die Bankkarte.")],
      total: 1,
      note: liveTermNotes.restOfText("Ufer"),
      retro: null,
    },
  ])("setting a term: $name", ({ done, total, note, retro }) => {
    const state = new LiveTermState(BASE, total);
    for (const r of done) state.observe(r);
    expect(state.setLiveTerm(" bank ", " Ufer ")).toEqual({ note, retro });
  });

  it("keeps one row per sentence from the start, a later result replacing an earlier one", () => {
    const state = new LiveTermState([], 3);
    expect(state.rows).toEqual([undefined, undefined, undefined]);
    state.observe(row(1, "first"));
    state.observe(row(1, "second"));
    expect(state.rows.map((r) => r?.text)).toEqual([undefined, "second", undefined]);
    // Without a known total the rows grow as sentences arrive.
    const open = new LiveTermState([]);
    open.observe(row(2, "late"));
    expect(open.rows.length).toBe(3);
  });

  it("swaps the term literally in the finished rows and marks them as the user's correction", () => {
    const state = new LiveTermState([], 3);
    state.observe(row(0, "Die bank am Fluss."));
    state.observe(row(2, "Keine Bänke hier."));
    const before = state.rows[0];
    expect(state.fixFinished("bank", "$1 Ufer")).toBe(1);
    expect(state.rows[0]).toMatchObject({ text: "Die $1 Ufer am Fluss.", engine: CORRECTION_ENGINE, index: 0 });
    expect(before?.text).toBe("Die bank am Fluss.");
    expect(state.rows[2]).toMatchObject({ text: "Keine Bänke hier.", engine: "apertium" });
    expect(state.fixFinished("bank", "Ufer")).toBe(0);
    expect(state.fixFinished(" ", "Ufer")).toBe(0);
  });

  it.each([
    [1, "1 sentence already translated still say «bank»."],
    [3, "3 sentences already translated still say «bank»."],
  ])("words the retro row for %i", (count, text) => {
    expect(liveTermNotes.retro({ term: "bank", translation: "Ufer", count })).toBe(text);
  });
});
