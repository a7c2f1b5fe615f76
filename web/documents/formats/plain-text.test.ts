import { describe, expect, it } from "vitest";

import {
  detectSeparator,
  parseDelimited,
  quoteCell,
  splitListPrefix,
  translateDelimited,
  translatePlainText,
  translateTextDocument,
} from "./plain-text";
import { markingOptions, sent } from "./test-support";

describe("list prefixes", () => {
  it.each([
    ["  - Buy milk", "  - ", "Buy milk"],
    ["3) Call back", "3) ", "Call back"],
    ["12. Twelve", "12. ", "Twelve"],
    ["• Point", "• ", "Point"],
    ["-item", "", "-item"],
    ["# Heading", "", "# Heading"],
    ["> quote", "", "> quote"],
    ["    indented", "    ", "indented"],
  ])("%j", (line, prefix, body) => {
    expect(splitListPrefix(line)).toEqual({ prefix, body });
  });
});

describe("translatePlainText", () => {
  it("keeps CRLF everywhere, also inside translations, and a trailing line end", async () => {
    const options = markingOptions((t) => `${t}\nsecond`);
    expect(await translatePlainText("One\r\n\r\n  - Two\r\n", "txt", options)).toBe(
      "«One\r\nsecond»\r\n\r\n  - «Two\r\nsecond»\r\n".replace(/«|»/g, ""),
    );
  });

  it("treats lone CR as part of its line and keeps a byte-order mark", async () => {
    const options = markingOptions();
    expect(await translatePlainText("\uFEFFa\rb\nc", "txt", options)).toBe("\uFEFF«a\rb»\n«c»");
  });

  it("keeps each line's own end in a file of mixed line ends", async () => {
    const options = markingOptions();
    expect(await translatePlainText("One\r\nTwo\n\r\n3\nFour", "txt", options)).toBe("«One»\r\n«Two»\n\r\n3\n«Four»");
  });

  it("translates lines that would be a code fence in Markdown", async () => {
    const txt = markingOptions();
    await translatePlainText('Intro\n```js\nconst x = "hello";\n~~~', "txt", txt);
    expect(sent(txt)).toEqual(["Intro", "```js", 'const x = "hello";']);
  });

  it("keeps data URIs in place, or the whole line when the translation loses one", async () => {
    const uri = "data:image/png;base64,iVBORw0KGgo=";
    const line = `See ![logo](${uri}) here`;
    const kept = markingOptions();
    expect(await translatePlainText(line, "txt", kept)).toBe(`«See ![logo](${uri}) here»`);
    expect(sent(kept)[0]).toBe("See ![logo](\u00010\u0001) here");
    const lost = markingOptions((t) => t.replace(/\u0001\d\u0001/, ""));
    expect(await translatePlainText(line, "txt", lost)).toBe(line);
  });
});

describe("CSV", () => {
  it.each<[string, string[][]]>([
    ['a,"b,c",42\r\nx', [["a", "b,c", "42"], ["x"]]],
    ['"say ""hi""",b\n', [['say "hi"', "b"]]],
    ['"line\nbreak",z', [["line\nbreak", "z"]]],
    ['un"quoted,"open', [['un"quoted', "open"]]],
    ['"ab"cd,e\r', [["abcd", "e"]]],
  ])("parses %j", (text, rows) => {
    expect(parseDelimited(text, ",")).toEqual(rows);
  });

  it.each([
    ["plain", "plain"],
    ["a,b", '"a,b"'],
    ['say "x"', '"say ""x"""'],
    ["two\nlines", '"two\nlines"'],
  ])("quotes %j", (cell, written) => {
    expect(quoteCell(cell)).toBe(written);
  });

  it.each([
    ["Language_ISO639;ar\n", ";"],
    ["a,b\n1,2\n", ","],
    ["name\tnote\nbob\tx\n", "\t"],
    ['"x;y;z",w\n', ","],
    ["a;1,5;x\nb;2,5;y\n", ";"],
    ["name,note\nbob,likes tea; coffee\n", ","],
    ["one cell\n", ","],
  ])("finds the separator of %j", (text, separator) => {
    expect(detectSeparator(text)).toBe(separator);
  });

  it("translates a semicolon file by its cells and writes its separator back", async () => {
    const options = markingOptions();
    const out = await translateTextDocument('Language_ISO639;ar\r\nGreeting;"Hello; world";1,5\r\n', "csv", options);
    expect(sent(options)).toEqual(["Language_ISO639", "ar", "Greeting", "Hello; world"]);
    expect(out).toBe('«Language_ISO639»;«ar»\r\n«Greeting»;"«Hello; world»";1,5\r\n');
  });

  it("translates cells with letters, requotes as needed and keeps the final line end", async () => {
    const options = markingOptions((t) => (t === "Hello, friend" ? "Hola, amigo" : t.toUpperCase()));
    expect(await translateDelimited('Name,"Hello, friend",42\r\n"bob",x\r\n', ",", options)).toBe(
      'NAME,"Hola, amigo",42\r\nBOB,X\r\n',
    );
    expect(await translateDelimited("a,b", ",", markingOptions())).toBe("«a»,«b»");
    expect(await translateDelimited('"multi\nline",1\n', ",", markingOptions())).toBe('"«multi\nline»",1\n');
  });

  it("gives back a file nothing translates byte for byte, stray quotes and mixed line ends included", async () => {
    const csv = '\uFEFFid,quote,note\r\n0,he said:"wonderful.","A ""fine"" day"\n1,"needless quotes",x y\r"open';
    expect(await translateDelimited(csv, ",", { translate: async (texts) => texts })).toBe(csv);
    const options = markingOptions((t) => (t.startsWith("he said") ? t : t.toUpperCase()));
    expect(await translateDelimited(csv, ",", options)).toBe(
      '\uFEFFID,QUOTE,NOTE\r\n0,he said:"wonderful.","A ""FINE"" DAY"\n1,NEEDLESS QUOTES,X Y\rOPEN',
    );
  });
});
