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
