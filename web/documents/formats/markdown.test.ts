import { afterEach, describe, expect, it, vi } from "vitest";

import { markdownMarkup, markdownPrefix, translateMarkdown } from "./markdown";
import { markingOptions, sent } from "./test-support";

const URI = "data:image/png;base64,iVBORw0KGgo=";

describe("translateMarkdown", () => {
  // Each document comes back byte for byte when nothing is translated; the marker shows what was sent.
  it.each<[string, string, string[], string]>([
    [
      "code fences are copied, fence lines included",
      "Intro\n```js\nconst x = \"hello\";\n~~~\nOutro",
      ["Intro", "Outro"],
      "«Intro»\n```js\nconst x = \"hello\";\n~~~\n«Outro»",
    ],
    [
      "a relative link keeps its target",
      "- Read the [docs](./docs/) first.",
      ["Read the `0` docs `1` first."],
      "- «Read the [docs](./docs/) first.»",
    ],
    [
      "images, reference links and autolinks keep their markup",
      `![Logo](${URI}) and [guide][g] at <https://example.org/a>\n[g]: ./guide.md "Guide"`,
      ["Logo `1` and `2` guide `3` at"],
      `![«Logo](${URI}) and [guide][g] at» <https://example.org/a>\n[g]: ./guide.md "Guide"`,
    ],
    [
      "inline code and HTML tags are kept whole",
      "Call `run(x)` or <kbd>Ctrl</kbd>+``a`b`` now",
      ["Call `0` or `1` Ctrl `2` + `3` now"],
      "«Call `run(x)` or <kbd>Ctrl</kbd>+``a`b`` now»",
    ],
    [
      "an HTML comment over several lines is not sent",
      "Before <!-- note\nstill the note\nends --> after\n<!-- whole -->\nText",
      ["Before", "after", "Text"],
      "«Before» <!-- note\nstill the note\nends --> «after»\n<!-- whole -->\n«Text»",
    ],
  ])("%s", async (_, text, sentTexts, written) => {
    const options = markingOptions();
    expect(await translateMarkdown(text, options)).toBe(written);
    expect(sent(options)).toEqual(sentTexts);
    expect(await translateMarkdown(text, markingOptions((t) => t))).toBe(text);
  });

  it("keeps CRLF, a byte-order mark, and quote, list and heading markers out of the text", async () => {
    expect(await translateMarkdown("\uFEFF# Title\r\n\r\n  1. One\r\n> > - Quoted\r\n", markingOptions())).toBe(
      "\uFEFF# «Title»\r\n\r\n  1. «One»\r\n> > - «Quoted»\r\n",
    );
  });

  it.each([
    ["> Stability: 2", "> ", "Stability: 2"],
    ["  >> ## Deep", "  >> ## ", "Deep"],
    ["### Heading", "### ", "Heading"],
    ["#hashtag", "", "#hashtag"],
    ["- # Item heading", "- # ", "Item heading"],
    ["Plain > text", "", "Plain > text"],
  ])("prefix of %j", (line, prefix, body) => {
    expect(markdownPrefix(line)).toEqual({ prefix, body });
  });

  it("translates the pieces of a line one by one when the translation lost a placeholder, markup in place", async () => {
    const options = markingOptions((t) => (t.includes("`") ? t.replace("`1`", "") : t.toUpperCase()));
    expect(await translateMarkdown("See [the docs](./docs/) here", options)).toBe("SEE [THE DOCS](./docs/) HERE");
  });
});

describe("paragraphs over several lines", () => {
  // From bugs.md of Debian's procps documentation.
  const WHAT_TO_SEND = [
    "It is much more useful to us if a program really crashes to recompile it",
    "with make `CFLAGS=-ggdb -O`, run it with `gdb prog` and `run` and send",
    "me a stack trace (`bt` command).  That said, any bug report is still",
    "better than none.",
  ].join("\n");
  const longer = (t: string) => `${t} and somewhat longer`;

  it("sends the lines of a paragraph as one text and wraps the translation to the paragraph's width", async () => {
    const options = markingOptions(longer);
    const out = await translateMarkdown(WHAT_TO_SEND, options);
    expect(sent(options)).toEqual([
      "It is much more useful to us if a program really crashes to recompile it with make `0` , run it with `1` and `2` and send me a stack trace ( `3` command).  That said, any bug report is still better than none.",
    ]);
    const lines = out.split("\n");
    expect(lines.length).toBeGreaterThanOrEqual(4);
    for (const line of lines) expect(line.length).toBeLessThanOrEqual(73);
    expect(lines.join(" ")).toBe(`${WHAT_TO_SEND.split("\n").join(" ")} and somewhat longer`);
    expect(await translateMarkdown(WHAT_TO_SEND, markingOptions((t) => t))).toBe(WHAT_TO_SEND);
  });

  it.each<[string, string, string[], string]>([
    [
      "a list item and its indented continuation",
      "- First item that runs\n  over two lines\n- Second item",
      ["First item that runs over two lines", "Second item"],
      "- FIRST ITEM THAT RUNS\n  OVER TWO LINES\n- SECOND ITEM",
    ],
    ["a block quote", "> Quoted text that\n> goes on here", ["Quoted text that goes on here"], "> QUOTED TEXT THAT\n> GOES ON HERE"],
    [
      "a heading underline, a line break, a table and indented code stay lines of their own",
      "Title\n=====\nEnds here  \nnext line\n| a b | c d |\n| x y | z w |\n\n    indented code\n    more code",
      ["Title", "Ends here", "next line", "| a b | c d |", "| x y | z w |", "indented code", "more code"],
      "TITLE\n=====\nENDS HERE  \nNEXT LINE\n| A B | C D |\n| X Y | Z W |\n\n    INDENTED CODE\n    MORE CODE",
    ],
  ])("%s", async (_, text, texts, written) => {
    const options = markingOptions((t) => t.toUpperCase());
    expect(await translateMarkdown(text, options)).toBe(written);
    expect(sent(options)).toEqual(texts);
  });

  it("keeps a line-breaking backslash at the end of its line", async () => {
    expect(await translateMarkdown("> git request-pull commit-id \\\n>\tgit://example.org/clone.git", markingOptions())).toBe(
      "> «git request-pull commit-id» \\\n>\t«git://example.org/clone.git»",
    );
  });

  it("never starts a wrapped line with what would open a list, a quote or a heading", async () => {
    const text = "Prices went up\nthis year";
    const out = await translateMarkdown(text, markingOptions(() => "Los precios - 5 % > antes # 1. y + 2) suben * mucho"));
    const [first, ...rest] = out.split("\n");
    expect(first.length).toBeLessThanOrEqual(14 + 6);
    for (const line of rest) expect(line).not.toMatch(/^(?:[-+*>#]|\d+[.)])(?:\s|$)/);
    expect(out.replace(/\n/g, " ")).toBe("Los precios - 5 % > antes # 1. y + 2) suben * mucho");
  });
});

describe("markdownMarkup on hostile lines", () => {
  afterEach(() => vi.restoreAllMocks());

  /** Characters the searches of one call read: a deterministic measure of its work. */
  function scanned(line: string): number {
    let total = 0;
    for (const method of ["indexOf", "lastIndexOf"] as const) {
      const original = String.prototype[method];
      vi.spyOn(String.prototype, method).mockImplementation(function (this: string, search: string, from?: number) {
        const found = original.call(this, search, from);
        total += method === "indexOf" ? (found < 0 ? this.length : found) - (from ?? 0) : this.length;
        return found;
      });
    }
    markdownMarkup(line, false);
    vi.restoreAllMocks();
    return total + line.length;
  }

  it.each([
    ["spaces", " "],
    ["open tags", "<a"],
    ["link starts", "[a]("],
    ["reference starts", "[a]["],
    ["backquote runs", "` `` "],
    ["comment starts", "<!-"],
    ["data URI starts", "data:image/png;base64"],
    ["digits and punctuation", "1.)]"],
  ])("%s: work grows with the length, not its square", (_, unit) => {
    const small = scanned(unit.repeat(1000));
    const large = scanned(unit.repeat(10000));
    expect(large / small).toBeLessThan(20);
  });
});
