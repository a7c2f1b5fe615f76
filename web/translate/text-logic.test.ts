import { describe, expect, it } from "vitest";
import { splitSentences } from "../pipeline/index";
import { paragraphSeparator, runChipText, splitKeepingParagraphs, textDirection } from "./text-logic";

describe("textDirection", () => {
  it.each([
    ["", "ltr"],
    ["123 !?", "ltr"],
    ["שלום", "rtl"],
    ["سلام دنیا", "rtl"],
    ["ﷲ", "rtl"],
    ["2024: مرحبا hello", "rtl"],
    ["hello مرحبا", "ltr"],
    ["Привет שלום", "ltr"],
    ["Ésta", "ltr"],
    // Chinese letters are neither group; the first Arabic letter after them decides
    ["中文 مرحبا", "rtl"],
  ])("%j → %s", (text, dir) => {
    expect(textDirection(text)).toBe(dir);
  });
});

describe("splitKeepingParagraphs", () => {
  it("marks the last sentence of each paragraph but the last", () => {
    const split = splitKeepingParagraphs("One is here. Two is here.\n\n\n\nThree is here.\nFour is here.\n\nFive.");
    expect(split.sentences).toEqual(["One is here.", "Two is here.", "Three is here.", "Four is here.", "Five."]);
    const sep = paragraphSeparator(split);
    expect([0, 1, 2, 3].map(sep)).toEqual([" ", "\n\n", " ", "\n\n"]);
  });

  it("gives nothing for blank text", () => {
    expect(splitKeepingParagraphs(" \n\n \n").sentences).toEqual([]);
  });

  // The Translate tab takes these as the sentences of its slots, which must be those the
  // whole text splits into.
  it.each([
    ["blank paragraphs and spaces between", "One. Two.\n\n   \n\n\nThree!  \n\nFour?"],
    ["an abbreviation ending a paragraph", "We met Dr.\n\nSmith came later. See p.\n\n12 pages."],
    ["single line feeds and quotes", "He said \"Go.\"\nShe went.\n\n(It rained.) Then it stopped"],
    ["Chinese end marks across a blank line", "你好。\n\n我很好！谢谢。"],
    ["an ordinal dot and a number", "Am 3. Mai kam er.\n\n3. Mai war es."],
  ])("splits like the whole text: %s", (_name, text) => {
    expect(splitKeepingParagraphs(text).sentences).toEqual(splitSentences(text));
  });
});

it.each([
  [1234, "on-device · 1.2s · best"],
  [50, "on-device · 0.1s · best"],
])("chip text for %i ms", (ms, text) => {
  expect(runChipText(ms, "best")).toBe(text);
});
