import { describe, expect, it } from "vitest";

import { applySplices, descendants, parseXml, textOf } from "./xml-scan";

describe("parseXml", () => {
  it("places every element at its tags, whatever stands before or inside them", () => {
    const xml =
      '<?xml version="1.0"?>\n<!-- a <comment> --><root a="1>2" b=\'x\'><t>𝒜 &amp; &#x42;<![CDATA[<raw>]]></t><?pi <x>?><e/><t xml:space="preserve"> </t></root>';
    const root = parseXml(xml);
    const spans = descendants(root, () => true).map((e) => [xml.slice(e.start, e.openEnd), xml.slice(e.openEnd, e.closeStart), xml.slice(e.closeStart, e.end)]);
    expect(spans).toEqual([
      ['<root a="1>2" b=\'x\'>', '<t>𝒜 &amp; &#x42;<![CDATA[<raw>]]></t><?pi <x>?><e/><t xml:space="preserve"> </t>', "</root>"],
      ["<t>", "𝒜 &amp; &#x42;<![CDATA[<raw>]]>", "</t>"],
      ["<e/>", "", ""],
      ['<t xml:space="preserve">', " ", "</t>"],
    ]);
    expect(root.attributes).toEqual({ a: "1>2", b: "x" });
    expect(textOf(root)).toBe("𝒜 & B<raw> ");
  });

  it("fails on a part that is not well-formed, naming it", () => {
    expect(() => parseXml("<a><b></a>", "word/document.xml")).toThrow(/^word\/document\.xml:1:\d+: unexpected close tag/);
  });
});

describe("applySplices", () => {
  it("makes insertions and replacements in any order, and refuses overlapping ones", () => {
    const source = "<a><b>x</b></a>";
    expect(applySplices(source, [{ start: 6, end: 7, text: "y" }, { start: 3, end: 3, text: "<c/>" }])).toBe("<a><c/><b>y</b></a>");
    expect(() => applySplices(source, [{ start: 3, end: 8, text: "" }, { start: 6, end: 7, text: "y" }])).toThrow("overlapping");
  });
});
