import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";

import { translate, type EngineAdapter } from "../../pipeline/index";
import { decodeBoundaries, encodeBoundaries, runsOverBreak, translateBoundedParagraphs } from "./boundaries";
import { reversingEngine } from "./reversing-engine.fixture";
import type { FormatOptions } from "./segments";
import { markingOptions, sent } from "./test-support";

// Paragraphs as their pieces between boundaries (a tab, a field, a break, a formatting change).
const PARAGRAPHS: [string, string[]][] = [
  ["footer: tab, PAGE field, NUMPAGES field", ["", "Page ", " / ", ""]],
  ["contents line: text, tab, PAGEREF field", ["About this Library", "", ""]],
  ["superscript inside a word", ["Volume [Å", "3", "]"]],
  ["line break between two lines", ["Pascal Verdier", "ESRF, Grenoble"]],
  ["footnote reference after a word", ["As shown", " in the table."]],
  ["two boundaries side by side mid-sentence", ["Press", "", "to go on."]],
  ["white space alone between boundaries", ["Name:", " ", "Value"]],
  ["no boundary", ["Plain paragraph."]],
  ["blank paragraph", ["", " "]],
];

/** An engine that keeps the pipeline's placeholders and writes every other word in capitals. */
const capitalsEngine = (squeeze = false): EngineAdapter => ({
  id: "capitals",
  where: "device",
  async translate(text) {
    const out = text.replace(/ZXQTERM\d+ZXQ|\p{L}+/gu, (w) => (w.startsWith("ZXQTERM") ? w : w.toUpperCase()));
    // A target written without spaces, as Chinese is.
    return squeeze ? out.replace(/ /g, "") : out;
  },
});

const pipelineOptions = (engine: EngineAdapter): FormatOptions => ({
  translate: async (texts) =>
    Promise.all(texts.map(async (t) => (await translate(t, { source: "eng_Latn", target: "spa_Latn", engine })).text)),
});

describe("paragraphs with boundaries", () => {
  it.each(PARAGRAPHS)("%s: an unchanged translation gives the pieces back exactly", async (_, pieces) => {
    const encoded = encodeBoundaries(pieces)!;
    expect(decodeBoundaries(encoded.text, pieces, encoded)).toEqual(pieces);
    expect(await translateBoundedParagraphs([pieces], { translate: async (t) => t })).toEqual([pieces]);
  });

  it("sends the whole sentence once, with no boundary at either end and none glued to a word", async () => {
    const options = markingOptions();
    await translateBoundedParagraphs(
      PARAGRAPHS.map(([, p]) => p),
      options,
    );
    expect(sent(options)).toEqual([
      "Page `1` /",
      "About this Library",
      "Volume [Å `0` 3 `1` ]",
      "Pascal Verdier `0` ESRF, Grenoble",
      "As shown `0` in the table.",
      "Press `0` `1` to go on.",
      "Name: `0` `1` Value",
      "Plain paragraph.",
    ]);
  });

  it.each([
    ["a target with spaces", false, ["", "PAGE ", " / ", ""], ["AS SHOWN", " IN THE TABLE."], ["VOLUME [Å", "3", "]"]],
    ["a target without spaces", true, ["", "PAGE", "/ ", ""], ["ASSHOWN", "INTHETABLE."], ["VOLUME[Å", "3", "]"]],
  ])("through the pipeline to %s, every boundary stays where the engine put it", async (_, squeeze, footer, note, volume) => {
    const result = await translateBoundedParagraphs(
      [
        ["", "Page ", " / ", ""],
        ["As shown", " in the table."],
        ["Volume [Å", "3", "]"],
      ],
      pipelineOptions(capitalsEngine(squeeze)),
    );
    expect(result).toEqual([footer, note, volume]);
  });

  it.each([
    ["lost", (t: string) => t.replace(/`\d+`/g, "").toUpperCase()],
    ["reordered", (t: string) => t.replace("`0`", "#").replace("`1`", "`0`").replace("#", "`1`")],
    ["repeated", (t: string) => `${t} \`0\``],
    ["words put between two boundaries", (t: string) => t.replace("`0` `1`", "`0` NOW `1`")],
  ])("placeholders %s: each piece is translated on its own, never cut by length", async (_, answer) => {
    const calls: string[][] = [];
    const progress: [number, number][] = [];
    const pieces = ["Press", "", "to go on and ", "", "to stop."];
    const result = await translateBoundedParagraphs([pieces, ["Other text."]], {
      translate: async (texts) => {
        calls.push(texts);
        return texts.map((t) => (t.includes("`") ? answer(t) : `«${t}»`));
      },
      onProgress: (done, total) => progress.push([done, total]),
    });
    expect(result).toEqual([["«Press»", "", "«to go on and» ", "", "«to stop.»"], ["«Other text.»"]]);
    expect(calls[1]).toEqual(["Press", "to go on and", "to stop."]);
    expect(progress.at(-1)).toEqual([5, 5]);
  });

  it("pieces that hold a backquote are translated on their own, as a placeholder could not be told from them", async () => {
    const options = markingOptions();
    const result = await translateBoundedParagraphs([["Run `make` now", "then wait"]], options);
    expect(sent(options)).toEqual(["Run `make` now", "then wait"]);
    expect(result).toEqual([["«Run `make` now»", "«then wait»"]]);
  });
});

describe("paragraphs of several lines", () => {
  it.each([
    ["Recipient's name", "Company Name", false],
    ["A sentence that the author", "broke by hand.", true],
    ["Ends with a comma,", "and goes on", true],
    ["Done.", "then more", false],
    ["As the “manual.”", "then more", false],
    ["Note:", "see below", false],
    ["Content by <Put Your Name>", "http://example.org/", false],
    ["Mail", "ann@example.org", false],
  ])("%j then %j: one sentence runs over the break: %s", (before, after, expected) => {
    expect(runsOverBreak(before, after)).toBe(expected);
  });

  it("through the pipeline, an engine that reorders words keeps each line's words on it", async () => {
    const paragraph = ["Recipient's name", "Company Name", "address street", "with bold", " words here"];
    const result = await translateBoundedParagraphs([paragraph], pipelineOptions(reversingEngine), {
      boundaries: [["break", "separator", "inline", "separator"]],
    });
    expect(result).toEqual([["name Recipient's", "Name Company", "bold with", "street address", " here words"]]);
  });

  it("a break or tab in a piece's own text ends a line and comes back as it stood", async () => {
    const options = markingOptions();
    const result = await translateBoundedParagraphs([["Name:\tAnn Smith\nSales", "\vfor you"]], options, { breaksInText: true });
    expect(sent(options)).toEqual(["Name:", "Ann Smith", "Sales `0` `1` for you"]);
    expect(result).toEqual([["«Name:»\t«Ann Smith»\n«Sales", "\vfor you»"]]);
  });
});
