import { describe, expect, it } from "vitest";

import { type XmlElement, type XmlNode, XmlSyntaxError, applySplices, descendants, parseXml, textOf } from "./xml-tree";

/** Every node's span as it stands in the file, with its kind and, for text, its decoded value. */
function spans(text: string, root: XmlElement): string[] {
  const out: string[] = [];
  const walk = (node: XmlNode) => {
    if (node.kind === "element") {
      out.push(`${node.name}: ${text.slice(node.start, node.startTagEnd)} … ${text.slice(node.endTagStart, node.end)}`);
      node.children.forEach(walk);
    } else {
      out.push(`${node.kind}: ${text.slice(node.start, node.end)}${node.kind === "markup" ? "" : ` = ${node.value}`}`);
    }
  };
  walk(root);
  return out;
}

describe("parseXml", () => {
  it("places every node where it stands in the file", () => {
    const text =
      '\uFEFF<?xml version="1.0"?>\r\n<!DOCTYPE a>\r\n<a x="&lt;b>" y=\'>\'><!-- c -->1 > 0 &amp; 😀\r\n<b/><?pi x?>' +
      '<p:c  q="1" >v<![CDATA[<i>&amp;<![CDATA[</i>]]><?pi <?x?></p:c ></a>';
    expect(spans(text, parseXml(text))).toEqual([
      `a: <a x="&lt;b>" y='>'> … </a>`,
      "markup: <!-- c -->",
      "text: 1 > 0 &amp; 😀\r\n = 1 > 0 & 😀\n",
      "b: <b/> … ",
      "markup: <?pi x?>",
      'p:c: <p:c  q="1" > … </p:c >',
      "text: v = v",
      "cdata: <![CDATA[<i>&amp;<![CDATA[</i>]]> = <i>&amp;<![CDATA[</i>",
      "markup: <?pi <?x?>",
    ]);
  });

  it.each(["<a><b></a>", "<a>x &nbsp; y</a>", "<a></a><b/>", "plain text", "<a x='1' x='2'/>"])(
    "refuses %j as not well-formed",
    (text) => {
      expect(() => parseXml(text)).toThrow(XmlSyntaxError);
    },
  );

  it("places every element at its tags, whatever stands before or inside them", () => {
    const xml =
      '<?xml version="1.0"?>\n<!-- a <comment> --><root a="1>2" b=\'x\'><t>𝒜 &amp; &#x42;<![CDATA[<raw>]]></t><?pi <x>?><e/><t xml:space="preserve"> </t></root>';
    const root = parseXml(xml);
    const spans = descendants(root, () => true).map((e) => [xml.slice(e.start, e.startTagEnd), xml.slice(e.startTagEnd, e.endTagStart), xml.slice(e.endTagStart, e.end)]);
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
