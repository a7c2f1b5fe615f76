import { describe, expect, it } from "vitest";
import type { GlossaryEntry } from "../../pipeline/index";
import { glossaryWithForced, mergeTerms, spotTerms, topicSuggestions } from "./topic-terms";
import type { TopicPack } from "./topics";

const entry = (term: string, translation = `${term}-t`) => ({ term, translation });

describe("spotTerms", () => {
  it.each([
    ["pen", "I lost my pencil.", false],
    ["pen", "A pen, a pencil.", true],
    ["Pen", "the PEN is here", true],
    ["blood pressure", "High Blood Pressure kills.", true],
    ["blood pressure", "bloodpressure", false],
    ["インフルエンザ", "季節性インフルエンザの流行", true],
    ["高血压", "他有高血压病", true],
    ["ยา", "ผมกินยาแล้ว", true],
    ["köln", "KÖLN liegt am Rhein", true],
    ["c++", "I write C++ daily", true],
    ["c++", "I write C++17", false],
  ])("the term %j in %j: %s", (term, text, spotted) => {
    expect(spotTerms(text, [entry(term)]).length > 0).toBe(spotted);
  });

  it("gives the spotted entries in list order, and nothing for an empty text or list", () => {
    const entries = [entry("lung"), entry("heart"), entry("liver"), entry("kidney")];
    expect(spotTerms("The kidney, the heart and the lung.", entries).map((e) => e.term)).toEqual(["lung", "heart", "kidney"]);
    expect(spotTerms("", entries)).toEqual([]);
    expect(spotTerms("heart", [])).toEqual([]);
  });

  it("spots the same list again after the cached terms were made", () => {
    const entries = [entry("heart")];
    expect(spotTerms("heart", entries)).toEqual(entries);
    expect(spotTerms("no match", entries)).toEqual([]);
    expect(spotTerms("a heart again", entries)).toEqual(entries);
  });
});

describe("run glossary", () => {
  const glossary: GlossaryEntry[] = [{ term: "Bank", translation: "Ufer", pair: "eng_Latn>deu_Latn" }];

  it("lets a glossary entry win over an extra one with the same term", () => {
    expect(mergeTerms(glossary, [entry(" bank ", "Bankhaus"), entry("loan", "Kredit")])).toEqual([
      ...glossary,
      entry("loan", "Kredit"),
    ]);
  });

  it("adds only forced terms that occur in the text, and copies the glossary without any", () => {
    const forced = [entry("loan", "Kredit"), entry("bank", "Bankhaus"), entry("mortgage", "Hypothek")];
    expect(glossaryWithForced(glossary, forced, "The bank gave a loan.")).toEqual([...glossary, entry("loan", "Kredit")]);
    const copy = glossaryWithForced(glossary, [], "The bank.");
    expect(copy).toEqual(glossary);
    expect(copy).not.toBe(glossary);
  });
});

describe("topicSuggestions", () => {
  const pack: TopicPack = {
    format: 1,
    topic: "medical",
    pair: "eng_Latn>deu_Latn",
    source: "wikidata",
    snapshot: "2026-01-01",
    entries: [
      { term: "fever", translation: "Fieber", sub: "Symptoms" },
      { term: "aspirin", translation: "Acetylsalicylsäure", sub: "Medicines" },
      { term: "cough", translation: "Husten", sub: "Symptoms" },
    ],
  };

  it("suggests the pack's terms in the text that the glossary does not cover", () => {
    const glossary = [{ term: " Aspirin", translation: "Aspirin" }];
    expect(topicSuggestions("Fever? Take aspirin, then cough.", pack, glossary).map((e) => e.term)).toEqual(["fever", "cough"]);
  });

  it.each([
    ["no pack", undefined, "fever"],
    ["a blank text", pack, "  \n"],
  ])("suggests nothing with %s", (_name, p, text) => {
    expect(topicSuggestions(text, p, [])).toEqual([]);
  });
});
