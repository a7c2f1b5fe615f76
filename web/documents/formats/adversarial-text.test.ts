// Every pattern and scan that a document's text reaches runs in time linear in its size: each
// input below is large enough that a scan which backtracks or rescans would not finish, and
// each must still come back exactly as it was when nothing is translated.
import { describe, expect, it } from "vitest";

import { parseDelimited, translateDelimited, translatePlainText } from "./plain-text";
import { translateRtf } from "./rtf";
import type { FormatOptions } from "./segments";
import { translateSubtitles } from "./subtitles";
import { decodeEntities } from "./text";
import { decodeTextFile } from "./text-encoding";

const N = 200_000;
const identity: FormatOptions = { translate: async (texts) => texts };
const cue = (text: string) => `1\n00:00:01,000 --> 00:00:02,000\n${text}\n`;

describe("adversarial document text", () => {
  it.each([
    ["closing tags", "</i>".repeat(N)],
    ["closing tags between words", "x" + "</i>".repeat(N) + "y"],
    ["nested tags", "<i>".repeat(N) + "x" + "</i>".repeat(N)],
    ["open angle brackets", "<".repeat(N)],
    ["unclosed tags", "<a".repeat(N)],
    ["spaces", " ".repeat(N) + "x"],
    ["dashes", "-".repeat(N)],
    ["digits", "1".repeat(N)],
    ["hyphenated lines", "a-\n".repeat(N / 4) + "b"],
    ["dialogue lines", "- a\n".repeat(N / 4) + "- b"],
  ])("a subtitle cue of %s", async (_, text) => {
    expect(await translateSubtitles(cue(text), identity)).toBe(cue(text));
  });

  it.each([
    ["spaces", " ".repeat(N) + "x"],
    ["digits without a marker", "1".repeat(N) + "x"],
    ["list markers", "- ".repeat(N) + "x"],
    ["a data URI without its end", "data:image/png;base64," + "A".repeat(N) + " x"],
    ["data URI starts", "data:a".repeat(N / 4)],
    ["placeholder marks", "\u00011".repeat(N)],
  ])("a plain text line of %s", async (_, text) => {
    expect(await translatePlainText(text, "txt", identity)).toBe(text);
  });

  it.each<[string, string, number]>([
    ["separators", ",".repeat(N), N + 1],
    ["quotes", '"'.repeat(N), 1],
    ["quoted separators", '"' + ",".repeat(N) + '"', 1],
  ])("a CSV row of %s", async (_, text, cells) => {
    expect(parseDelimited(text, ",")[0]).toHaveLength(cells);
    await translateDelimited(text, ",", identity);
  });

  it.each([
    ["open groups", "{".repeat(N)],
    ["backslashes", "\\".repeat(N)],
    ["unicode escapes", "\\u233?".repeat(N / 4)],
    ["hex escapes", "\\'e9".repeat(N / 4)],
    ["raw 8-bit bytes", "\xe9".repeat(N)],
    ["an address-like run", "a@" + "b".repeat(N) + " x"],
    ["a web address", "https://" + "a".repeat(N) + " b"],
  ])("an RTF body of %s", async (_, body) => {
    const rtf = `{\\rtf1\\ansi ${body}}`;
    expect(await translateRtf(rtf, identity)).toBe(rtf);
  });

  it.each([
    ["unended references", "&#" + "1".repeat(N)],
    ["ampersands", "&".repeat(N)],
    ["unended hexadecimal references", "&#x".repeat(N / 3)],
  ])("XML text of %s", (_, text) => {
    expect(decodeEntities(text)).toBe(text);
  });

  it("a text file of NUL bytes is refused after one pass", () => {
    expect(() => decodeTextFile(new Uint8Array(N * 10), { legacy: true, format: "TXT" })).toThrow(/NUL byte \(at 0\)/);
  });
});
