import { describe, expect, it } from "vitest";

import { type XmlElement, type XmlNode, XmlSyntaxError, parseXml } from "./xml-tree";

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
});
