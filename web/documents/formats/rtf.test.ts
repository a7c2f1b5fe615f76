import { describe, expect, it } from "vitest";

import { escapeRtf, parseRtfRuns, translateRtf } from "./rtf";
import { markingOptions, sent } from "./test-support";

const HEAD = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Caf\\'e9 Sans;}{\\f1\\fcharset161 Greek;}}{\\info{\\title R\\'e9sum\\'e9}}";

describe("parseRtfRuns", () => {
  it("splits at formatting changes and skips destinations", () => {
    const runs = parseRtfRuns(`${HEAD}\\f0 A sentence with \\b bold\\b0  words.\\par}`);
    expect(runs.map((r) => r.text)).toEqual(["A sentence with ", "bold", " words."]);
  });

  it.each([
    ["hex escapes in Windows-1252", "\\f0 caf\\'e9 \\'80", "café €", false],
    ["unicode escapes with fallbacks", "\\uc1 na\\u239?ve \\u-10179\\'3f\\u-8704?", "naïve 😀", false],
    ["two fallback characters", "\\uc2 x\\u233\\'65\\'65y", "xéy", false],
    ["hex in a Greek font", "\\f1 \\'e1\\'e2", "\u00e1\u00e2", true],
    ["symbols", "a\\~b\\-c\\{d\\}\\\\\\_e", "a\u00A0bc{d}\\\u2011e", false],
  ])("%s", (_, body, text, foreign) => {
    const runs = parseRtfRuns(`${HEAD}${body}}`);
    expect(runs.map((r) => [r.text, r.foreign])).toEqual([[text, foreign]]);
  });

  it.each([
    ["Mac Roman", "\\mac\\ansicpg10000 h\\'8enon map", "hénon map", false],
    ["Mac Roman by its character set alone", "\\mac h\\'8enon", "hénon", false],
    ["DOS by \\pc", "\\pc caf\\'82", "café", false],
    ["DOS by \\pca", "\\pca \\'d0\\'e7", "ðþ", false],
    ["Cyrillic hex escapes", "\\ansi\\ansicpg1251 \\'cc\\'e8\\'f0", "Мир", false],
    ["Cyrillic raw bytes", "\\ansi\\ansicpg1251 \xcc\xe8\xf0", "Мир", false],
    ["a double-byte character", "\\ansicpg932 \\'82\\'a0", "あ", false],
    ["an unknown code page", "\\ansicpg4242 \\'c0x", "\u00c0x", true],
  ])("decodes 8-bit text by the code page: %s", (_, header, text, foreign) => {
    const runs = parseRtfRuns(`{\\rtf1${header}}`);
    expect(runs.map((r) => [r.text, r.foreign])).toEqual([[text, foreign]]);
  });

  it("skips binary data and star groups", () => {
    const runs = parseRtfRuns("{\\rtf1 Before{\\*\\generator Word;}{\\pict\\bin4 a}b{}after}");
    expect(runs.map((r) => r.text)).toEqual(["Before", "after"]);
  });
});

describe("escapeRtf", () => {
  it.each([
    ["plain {x} \\", "plain \\{x\\} \\\\"],
    ["é", "\\u233?"],
    ["😀", "\\u-10179?\\u-8704?"],
    ["a\u00A0b", "a\\~b"],
    ["e\u2011mail", "e\\_mail"],
  ])("%j", (text, escaped) => {
    expect(escapeRtf(text)).toBe(escaped);
  });

  it.each([
    [0, "\\u233 1"],
    [1, "\\u233?1"],
    [2, "\\u233??1"],
  ])("writes as many fallback characters as \\uc%i asks for", (uc, escaped) => {
    expect(escapeRtf("é1", uc)).toBe(escaped);
  });
});

describe("translateRtf", () => {
  const identity = { translate: async (texts: string[]) => texts };

  it.each([
    ["non-breaking spaces", "{\\rtf1\\ansi 10\\~km of road\\par}"],
    ["\\uc0 escapes", "{\\rtf1\\ansi\\uc0 caf\\u233 s and na\\u239 ve\\par}"],
    ["a legacy code page", "{\\rtf1\\mac\\ansicpg10000 h\\'8enon map}"],
  ])("gives back a file with %s unchanged when nothing is translated", async (_, rtf) => {
    expect(await translateRtf(rtf, identity)).toBe(rtf);
  });

  it.each([
    ["\\uc0", "{\\rtf1\\ansi\\uc0 Caf\\u233 s\\~ouverts\\par}", "«Cafés\u00A0ouverts»"],
    ["\\uc2", "{\\rtf1\\ansi\\uc2 Caf\\u233\\'65\\'65s\\par}", "«Cafés»"],
    ["Mac Roman", "{\\rtf1\\mac\\ansicpg10000 h\\'8enon map}", "«hénon map»"],
  ])("writes translations a reader takes back exactly under %s", async (_, rtf, marked) => {
    const out = await translateRtf(rtf, markingOptions());
    expect(parseRtfRuns(out).map((r) => r.text)).toEqual([marked]);
  });

  it("sends a paragraph whole, rewrites only its runs and keeps every other byte, raw 8-bit ones included", async () => {
    const body = `${HEAD}\\f0 Caf\\'e9 with \\b bold\\b0  text \xe9\xff.\\par {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt https://example.org}}\\f1 \\'e1\\'e2\\par}`;
    const options = markingOptions();
    const out = await translateRtf(body, options);
    expect(sent(options)).toEqual(["Café with `0` bold `1` text \xe9\xff."]);
    expect(out).toBe(
      body
        .replace("Caf\\'e9 with", escapeRtf("«Café with"))
        .replace(" text \xe9\xff.", " " + escapeRtf("text \xe9\xff.»")),
    );
  });

  // users-and-groups.html of base-passwd as LibreOffice writes it in RTF.
  const USERS = [
    "{\\rtf1\\ansi{\\fonttbl{\\f5\\fcharset0 Mono;}}\\pard\\plain \\s31\\ltrpar{\\loch",
    "The Debian base-passwd package contains the master versions of }{\\loch\\cs19\\f5\\loch",
    "/etc/passwd}{\\loch",
    " and }{\\loch\\cs19\\f5\\loch",
    "/etc/group}{\\loch",
    ". The }{\\loch\\b\\loch",
    "update-passwd}{\\loch",
    " tool keeps the entries in these master files in sync on all Debian systems.}",
    "\\par \\pard\\plain \\s31\\ltrpar{\\loch",
    "Many users have a corresponding group.}\\par}",
  ].join("\n");

  it.each<[string, string, string[]]>([
    [
      "the runs of a paragraph, across formatting and raw line ends",
      USERS,
      [
        "The Debian base-passwd package contains the master versions of `0` /etc/passwd `1` and `2` /etc/group `3` . The `4` update-passwd `5` tool keeps the entries in these master files in sync on all Debian systems.",
        "Many users have a corresponding group.",
      ],
    ],
    ["lines, tabs and cells each on their own", "{\\rtf1 First line\\line second line\\tab third\\cell fourth\\par}", ["First line", "second line", "third", "fourth"]],
    [
      "a footnote apart from the sentence it interrupts",
      "{\\rtf1 The sentence{\\super\\chftn}{\\footnote\\pard {\\super\\chftn} A note.\\par} goes on.\\par}",
      ["The sentence `0` goes on.", "A note."],
    ],
    ["a run in another script parts the paragraph", `${HEAD}\\f0 Before \\f1 \\'e1\\'e2\\f0  after\\par}`, ["Before", "after"]],
  ])("translates together %s", async (_, rtf, texts) => {
    const options = markingOptions();
    const out = await translateRtf(rtf, options);
    expect(sent(options)).toEqual(texts);
    expect(await translateRtf(rtf, { translate: async (t) => t })).toBe(rtf);
    // Marked, the file's markup is as it was: only the marks came in.
    expect(out.replace(/\\u171\?|\\u187\?/g, "")).toBe(rtf);
  });

  it("reads words that stand for characters as part of their sentence", async () => {
    const options = markingOptions();
    const out = await translateRtf("{\\rtf1 It\\rquote s here \\endash now.\\par}", options);
    expect(sent(options)).toEqual(["It\u2019s here \u2013now."]);
    expect(parseRtfRuns(out).map((r) => r.text)).toEqual(["«It\u2019s here \u2013now.»"]);
  });
});

describe("hostile RTF", () => {
  /** The group depth never drops below zero and ends at zero; escaped braces do not count. */
  const balanced = (rtf: string) => {
    let depth = 0;
    for (const m of rtf.matchAll(/\\[\\{}]|[{}]/g)) {
      if (m[0] === "{") depth++;
      else if (m[0] === "}" && --depth < 0) return false;
    }
    return depth === 0;
  };

  it.each([
    ["a hex escape with one digit before a brace", "{\\rtf1\\ansi {\\b Bold words \\'4} and more\\par}"],
    ["a hex escape with one digit as a fallback", "{\\rtf1\\ansi {\\b Caf\\u233\\'4} and more\\par}"],
  ])("keeps the groups balanced through %s", async (_, rtf) => {
    expect(balanced(rtf)).toBe(true);
    const out = await translateRtf(rtf, markingOptions());
    expect(balanced(out), out).toBe(true);
    expect(parseRtfRuns(out).map((r) => r.text).join("")).toContain("»");
  });

  it.each([
    ["a billion", "1000000000"],
    ["four hundred digits", "9".repeat(400)],
  ])("writes a non-ASCII translation under a fallback count of %s", async (_, uc) => {
    const rtf = `{\\rtf1\\ansi\\uc${uc} Good morning\\par}`;
    const out = await translateRtf(rtf, markingOptions(() => "Buenos días"));
    expect(parseRtfRuns(out).map((r) => r.text)).toEqual(["Buenos días"]);
    expect(balanced(out)).toBe(true);
  });
});
