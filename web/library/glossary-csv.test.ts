import { describe, expect, it } from "vitest";
import { describePairScope, glossaryFromCsv, glossaryToCsv, parseCsv } from "./glossary-csv";

describe("parseCsv", () => {
  it.each<[string, string, string[][]]>([
    ["plain rows, CR LF", "a,b\r\nc,d\r\n", [["a", "b"], ["c", "d"]]],
    ["CR-only and LF-only line ends", "a,b\rc,d\ne,f", [["a", "b"], ["c", "d"], ["e", "f"]]],
    ["blank lines skipped, trailing end adds nothing", "\r\n\r\na\r\n\r\n", [["a"]]],
    ["quoted comma, doubled quote, line break", '"x,y","say ""hi""","1\r\n2"\r\n', [["x,y", 'say "hi"', "1\r\n2"]]],
    ["a line of only \"\" is one empty cell", '""\n', [[""]]],
    ["a lone comma is two empty cells", ",\n", [["", ""]]],
    ["a quote in the middle of a field", 'ab"c,d"e\n', [["abc,de"]]],
  ])("%s", (_name, text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });
});

describe("glossary CSV", () => {
  const entries = [
    { term: "Acme, Inc.", translation: "Acme", pair: "eng_Latn>deu_Latn", caseSensitive: true, updatedAt: 5, project: "p" },
    { term: "cloud", translation: 'die "Wolke"' },
    { term: "line", translation: "eins\nzwei" },
  ];

  it("writes the exact bytes: header, quoting, CR LF after every row, no time or project", () => {
    expect(glossaryToCsv(entries)).toBe(
      "term,translation,pair,caseSensitive\r\n" +
        '"Acme, Inc.",Acme,eng_Latn>deu_Latn,true\r\n' +
        'cloud,"die ""Wolke""",,\r\n' +
        'line,"eins\nzwei",,\r\n',
    );
  });

  it("reads back what it writes", () => {
    expect(glossaryFromCsv(glossaryToCsv(entries))).toEqual([
      { term: "Acme, Inc.", translation: "Acme", pair: "eng_Latn>deu_Latn", caseSensitive: true },
      { term: "cloud", translation: 'die "Wolke"' },
      { term: "line", translation: "eins\nzwei" },
    ]);
  });

  it("writes cells a spreadsheet would run as formulas as text, and reads them back unchanged", () => {
    const risky = [
      { term: "=HYPERLINK(\"http://x.test\")", translation: "+1" },
      { term: "-ish", translation: "@cmd" },
      { term: "'tis", translation: "'=already" },
      { term: "plain", translation: "a=b" },
    ];
    const csv = glossaryToCsv(risky);
    const cells = parseCsv(csv).slice(1).flatMap((row) => row.slice(0, 2));
    expect(cells).toEqual(["'=HYPERLINK(\"http://x.test\")", "'+1", "'-ish", "'@cmd", "''tis", "''=already", "plain", "a=b"]);
    expect(glossaryFromCsv(csv)).toEqual(risky);
    // A file written elsewhere keeps an apostrophe that guards nothing.
    expect(glossaryFromCsv("'tis,'twas\n")).toEqual([{ term: "'tis", translation: "'twas" }]);
  });

  it("skips a header in any case only as the first row, short rows and blank terms", () => {
    const text = "TERM , Translation\nterm,translation\nonly-one\n  ,x\nempty,\nflag,y,, TRUE \nno,z,,yes\n";
    expect(glossaryFromCsv(text)).toEqual([
      { term: "term", translation: "translation" },
      { term: "empty", translation: "" },
      { term: "flag", translation: "y", caseSensitive: true },
      { term: "no", translation: "z" },
    ]);
  });
});

describe("describePairScope", () => {
  it.each<[string | undefined, string]>([
    [undefined, "all pairs"],
    ["", "all pairs"],
    ["eng_Latn>deu_Latn", "English → German"],
    ["eng_Latn>xxx_Yyyy", "English → xxx_Yyyy"],
    ["eng_Latn", "eng_Latn"],
    [">deu_Latn", ">deu_Latn"],
  ])("%j reads %j", (pair, text) => {
    expect(describePairScope(pair)).toBe(text);
  });
});
