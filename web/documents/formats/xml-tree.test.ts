import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { unzipSync } from "fflate";
import { SaxesParser } from "saxes";
import { describe, expect, it } from "vitest";

import { type XmlElement, type XmlNode, XmlSyntaxError, applySplices, descendants, parseXml, scanXml, splicedPieces, textOf } from "./xml-tree";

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

  it.each([
    '<a x="1" >b="2"</a>',
    "<a x = '1'\ty=\"2\"\r\n/>",
    '<a v="line\r\nnext\rlast\ttab" w="&#10;&#x9;&lt;&gt;&amp;&quot;&apos;&#x1F600;"/>',
    '<w:p xmlns:w="urn:w" w:rsidR="00A1" w:val=\'say "hi"\'><w:r a="/>"/></w:p>',
    '<a b=""/>',
  ])("reads the attributes of %j as the parser reads them", (xml) => {
    const expected: Record<string, string>[] = [];
    const parser = new SaxesParser();
    parser.on("opentag", (tag) => expected.push({ ...tag.attributes } as Record<string, string>));
    parser.write(xml).close();
    expect(descendants(parseXml(xml), () => true).map((e) => ({ ...e.attributes }))).toEqual(expected);
  });

  it("fails on a part that is not well-formed, naming it", () => {
    expect(() => parseXml("<a><b></a>", "word/document.xml")).toThrow(/^word\/document\.xml:1:\d+: unexpected close tag/);
  });
});

/** What a conforming parser reads inside the root, in order: tags with attributes, text, CDATA, comments and instructions. */
function conformingRead(xml: string): string[] {
  const events: string[] = [];
  const parser = new SaxesParser();
  let depth = 0;
  parser.on("opentag", (tag) => {
    events.push(`<${tag.name} ${JSON.stringify(tag.attributes)}`);
    depth++;
  });
  parser.on("closetag", (tag) => {
    events.push(`</${tag.name}`);
    depth--;
  });
  parser.on("text", (value) => void (depth > 0 && events.push(`text ${value}`)));
  parser.on("cdata", (value) => void events.push(`cdata ${value}`));
  parser.on("comment", () => void (depth > 0 && events.push("markup")));
  parser.on("processinginstruction", () => void (depth > 0 && events.push("markup")));
  parser.write(xml.replace(/^\uFEFF/, "")).close();
  return events;
}

function treeRead(root: XmlElement): string[] {
  const events: string[] = [];
  const walk = (node: XmlNode): void => {
    if (node.kind === "element") {
      events.push(`<${node.name} ${JSON.stringify(node.attributes)}`);
      node.children.forEach(walk);
      events.push(`</${node.name}`);
    } else events.push(node.kind === "markup" ? "markup" : `${node.kind} ${node.value}`);
  };
  walk(root);
  return events;
}

describe("parseXml against a conforming parser", () => {
  const REAL = join(__dirname, "../../../tests/fixtures/documents/real");
  const parts = readdirSync(REAL).flatMap((file): [string, string][] => {
    const bytes = readFileSync(join(REAL, file));
    if (/\.xlf$/.test(file)) return [[file, bytes.toString("utf8")]];
    if (!/\.(?:docx|pptx|xlsx|epub)$/.test(file)) return [];
    return Object.entries(unzipSync(bytes))
      .filter(([name]) => /\.(?:xml|rels|xhtml|opf|ncx)$/.test(name))
      .map(([name, data]): [string, string] => [`${file} ${name}`, new TextDecoder().decode(data)]);
  });

  it("reads every XML part of the real corpus as it does, and refuses those it refuses", () => {
    expect(parts.length).toBeGreaterThan(50);
    for (const [name, xml] of parts) {
      let expected: string[] | undefined;
      try {
        expected = conformingRead(xml);
      } catch {
        expect(() => parseXml(xml, name), name).toThrow(XmlSyntaxError);
        continue;
      }
      expect(treeRead(parseXml(xml, name)), name).toEqual(expected);
    }
  });

  it("checks the whole of every part of the corpus however little of it is kept, and keeps what the tree holds", () => {
    for (const [name, xml] of parts) {
      let root: XmlElement;
      try {
        root = parseXml(xml, name);
      } catch {
        expect(() => scanXml(xml, name, { keep: () => false, take: () => {} }), name).toThrow(XmlSyntaxError);
        continue;
      }
      // Paragraphs, string items, cells and blocks, each read with the names of the elements around it.
      const holds = (elementName: string) => ["w:p", "a:p", "si", "c", "p", "h1", "li", "trans-unit"].includes(elementName);
      const outermost = holds(root.name) ? [root] : descendants(root, (e) => holds(e.name), (e) => !holds(e.name));
      const taken: XmlElement[] = [];
      const around: string[][] = [];
      scanXml(xml, name, {
        keep: (elementName, open) => {
          if (holds(elementName)) around.push([...open]);
          return holds(elementName);
        },
        take: (element) => taken.push(element),
      });
      expect(taken.map(treeRead), name).toEqual(outermost.map(treeRead));
      expect(taken.every((e) => e.parent === undefined), name).toBe(true);
      const path = (e: XmlElement): string[] => (e.parent ? [...path(e.parent), e.parent.name] : []);
      expect(around, name).toEqual(outermost.map(path));
    }
  });

  it.each([
    "<a>\r\nline\rnext &#13;&#xd;</a>",
    "<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a x CDATA '>'>]><a/>",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<?pi data?><a b = "1" />\n<!-- after -->\n',
    "<ä:b x:é='&#x10FFFF;'>\u{1F600}<![CDATA[ ]] ]]><?t?></ä:b>",
    "<a>> ]] > &gt;</a>",
  ])("reads %j as it does", (xml) => {
    expect(treeRead(parseXml(xml))).toEqual(conformingRead(xml));
  });

  it.each([
    "<a x=1/>",
    "<a x='<'/>",
    "<a b c='1'/>",
    "<a b='1'c='2'/>",
    "<a>]]></a>",
    "<a><!-- x -- y --></a>",
    "<a><!-- x ---></a>",
    "<a>&#0;</a>",
    "<a>&#xD800;</a>",
    "<a>&#x110000;</a>",
    "<a>\u0001</a>",
    "<a>\uFFFF</a>",
    "<a>\uD800</a>",
    "<a>x\uDC00</a>",
    "<a>\uDBFF\uDBFF\uDC00</a>",
    "<a>&amp</a>",
    "<a>& b</a>",
    "<a x='&foo;'/>",
    "<a",
    "<a>",
    "</a>",
    "<a></b>",
    "<1a/>",
    "<a><![CDATA[x</a>",
    "<a/>text",
    "text<a/>",
    "<![CDATA[x]]><a/>",
    "<a/><!DOCTYPE a>",
    "<a><?xml version='1.0'?></a>",
    "<?xml version='1.0'?><?xml version='1.0'?><a/>",
    "<?xml encoding='UTF-8'?><a/>",
    "<a><!-- never ends</a>",
    "<a><?pi never ends</a>",
    "<a><!foo></a>",
  ])("refuses %j as it does, whether or not the fault is in what is kept", (xml) => {
    expect(() => conformingRead(xml)).toThrow();
    expect(() => parseXml(xml)).toThrow(XmlSyntaxError);
    expect(() => scanXml(xml, undefined, { keep: () => false, take: () => {} })).toThrow(XmlSyntaxError);
  });
});

describe("applySplices", () => {
  it("makes insertions and replacements in any order, and refuses overlapping ones", () => {
    const source = "<a><b>x</b></a>";
    expect(applySplices(source, [{ start: 6, end: 7, text: "y" }, { start: 3, end: 3, text: "<c/>" }])).toBe("<a><c/><b>y</b></a>");
    expect(() => applySplices(source, [{ start: 3, end: 8, text: "" }, { start: 6, end: 7, text: "y" }])).toThrow("overlapping");
  });

  it("gives a large result in pieces that join to it, none of them cut inside a surrogate pair", () => {
    // The second edit ends in the high half of a pair whose low half the source goes on with.
    const source = "<a>" + "x".repeat(200_000) + "\uDE00" + "y".repeat(400_000) + "</a>";
    const splices = [
      { start: 3, end: 200_003, text: "z".repeat(270_000) + "\uD83D" },
      { start: 300_000, end: 300_001, text: "😀" },
    ];
    const pieces = splicedPieces(source, splices);
    const whole = "<a>" + "z".repeat(270_000) + "\uD83D\uDE00" + "y".repeat(99_996) + "😀" + "y".repeat(300_003) + "</a>";
    expect(pieces.length).toBeGreaterThan(1);
    expect(pieces.join("")).toBe(whole);
    const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
    expect(pieces.filter((p) => lone.test(p))).toEqual([]);
  });
});
