import { decodeHTMLStrict } from "entities";
import { describe, expect, it } from "vitest";

import { findBlocks, markEpubRtl, translateEpub } from "./epub";
import { reversingOptions } from "./reversing-engine.fixture";
import { markingOptions, sent } from "./test-support";
import { archive, entryText } from "./zip-fixture";
import { readZip } from "./zip";

const blockTexts = (html: string) => findBlocks(html).map((b) => b.map((n) => n.text).join(""));

describe("findBlocks", () => {
  it.each<[string, string, string[]]>([
    ["emphasis stays in its block", "<p>One <em>two</em> three</p>", ["One two three"]],
    ["nested blocks", "<ul><li><p>Inner</p> tail</li><li><p>Only</p></li></ul>", ["Inner", " tail", "Only"]],
    ["text around a nested list", "<li>Outer <ul>\n<li>In</li>\n</ul> tail</li>", ["Outer ", "In", " tail"]],
    ["text around a division", "<td>Before<div>Loose</div>after</td>", ["Before", "Loose", "after"]],
    ["text standing in a division", "<div>Loose</div><table><tr><td>Cell</td></tr></table>", ["Loose", "Cell"]],
    [
      "a table of contents as one division",
      '<div class="TOC"><strong>Table of Contents</strong> 1. <a href="#i">Introduction</a> 2. <a href="#u">Usage</a></div>',
      ["Table of Contents 1. Introduction 2. Usage"],
    ],
    ["text in the body and a section, around a paragraph", "<body>Intro<section>Part<p>Para</p>tail</section></body>", ["Intro", "Part", "Para", "tail"]],
    ["the chapter's title is metadata", "<html><head><title>Chapter</title></head><body><div>Shown</div></body></html>", ["Shown"]],
    ["code, scripts, comments, CDATA", "<p>See <code>x = y</code> and<!-- c --><![CDATA[d]]></p><script>var s</script><pre>pre</pre>", ["See  and"]],
    ["void tags without slash", "<p>Line<br>two<img src='a.png'>three</p>", ["Linetwothree"]],
    ["quoted >", '<p title="a > b">Text</p>', ["Text"]],
    ["HTML entities read as their characters", "<p>A&nbsp;B &amp; C&hellip; &eacute;&#x41;&#66; &amp;nbsp; &nbsp</p>", ["A\u00a0B & C\u2026 \u00e9AB &nbsp; &nbsp"]],
    ["unclosed tag ends the scan", "<p>Kept</p><p>Lost <a href='x'", ["Kept", "Lost "]],
  ])("%s", (_, html, blocks) => {
    expect(blockTexts(html)).toEqual(blocks);
  });
});

describe("translateEpub", () => {
  const chapter = (inner: string, html = '<html xmlns="http://www.w3.org/1999/xhtml">') =>
    `<?xml version="1.0" encoding="utf-8"?>\n${html}<head><title>T</title></head><body>${inner}</body></html>`;

  it("translates chapters, the title and navigation labels, writing mimetype first and stored", async () => {
    const input = archive([
      ["META-INF/container.xml", "<container/>"],
      ["mimetype", "application/epub+zip"],
      ["OEBPS/content.opf", "<package><metadata><dc:title>My Book</dc:title><dc:creator>Ann</dc:creator></metadata></package>"],
      ["OEBPS/toc.ncx", "<ncx><navLabel><text>Chapter One</text></navLabel></ncx>"],
      ["OEBPS/ch1.XHTML", chapter("<p>Hello <em>wide</em> world&nbsp;!</p>")],
      ["OEBPS/style.css", "p { margin: 0 }"],
    ]);
    const options = markingOptions();
    const output = await translateEpub(input, options);
    expect(sent(options)).toEqual(["My Book", "Chapter One", "Hello `0` wide `1` world\u00a0!"]);
    expect(entryText(output, "OEBPS/ch1.XHTML")).toContain("<p>«Hello <em>wide</em> world\u00a0!»</p>");
    expect(entryText(output, "OEBPS/content.opf")).toContain("<dc:title>«My Book»</dc:title><dc:creator>Ann</dc:creator>");
    const entries = readZip(output);
    expect(entries.map((e) => e.name)).toEqual(["mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/ch1.XHTML", "OEBPS/style.css"]);
    // Local header of the first entry: compression method 0 (stored), name "mimetype".
    const view = new DataView(output.buffer, output.byteOffset);
    expect(view.getUint32(0, true)).toBe(0x04034b50);
    expect(view.getUint16(8, true)).toBe(0);
    expect(new TextDecoder().decode(output.subarray(30, 38))).toBe("mimetype");
  });

  it("marks a Hebrew chapter right-to-left unless it declares a direction", async () => {
    const options = markingOptions(() => "שלום");
    const output = await translateEpub(
      archive({ "a.xhtml": chapter("<p>Hi</p>"), "b.xhtml": chapter("<p>Hi</p>", '<html dir="ltr">') }),
      options,
    );
    expect(entryText(output, "a.xhtml")).toContain('<html xmlns="http://www.w3.org/1999/xhtml" dir="rtl">');
    expect(entryText(output, "b.xhtml")).toContain('<html dir="ltr">');
  });
});

describe("entities in chapters", () => {
  // What a reader shows: the chapter's text with tags dropped and every entity resolved.
  const visible = (xhtml: string) => decodeHTMLStrict(xhtml.replace(/<[^>]*>/g, ""));
  const body = "<p>Caf&eacute;&nbsp;&mdash; <b>see&nbsp;p.&#160;3</b> &amp; &lt;more&gt;&hellip;</p>";

  it.each<[string, (t: string) => string, string]>([
    ["unchanged", (t) => t, "Café\u00a0— see\u00a0p.\u00a03 & <more>…"],
    ["marked", (t) => `«${t}»`, "«Café\u00a0— see\u00a0p.\u00a03 & <more>…»"],
  ])("a %s paragraph shows the characters its entities meant", async (_, mark, shown) => {
    const output = await translateEpub(archive({ "c.xhtml": body }), markingOptions(mark));
    expect(visible(entryText(output, "c.xhtml"))).toBe(shown);
  });
});

describe("inline boundaries in chapters", () => {
  const book = (body: string) => archive({ "c.xhtml": `<html><body>${body}</body></html>` });
  const spanish: Record<string, string> = {
    "Outer item": "Elemento de fuera",
    "Inner item": "Elemento de dentro",
    "If it fails, `0` will attempt this.": "Si falla, `0` lo intentará.",
  };
  const toSpanish = (t: string) => spanish[t] ?? t;
  const cases: [string, string, (t: string) => string, string][] = [
    [
      "inline code is the subject of its sentence",
      "<p>If it fails, <code>dpkg</code> will attempt this.</p>",
      toSpanish,
      "<p>Si falla, <code>dpkg</code> lo intentará.</p>",
    ],
    [
      "inline code in a list of names",
      "<p>(<code>nvi</code>, <code>vim</code> or <a href='x.html'>others</a>)</p>",
      (t) => `«${t}»`,
      "<p>«(<code>nvi</code>, <code>vim</code> or <a href='x.html'>others</a>)»</p>",
    ],
    [
      "nested lists: white space between the lists gets nothing",
      "<ul>\n <li>Outer item\n  <ul>\n   <li>Inner item</li>\n  </ul>\n </li>\n</ul>",
      toSpanish,
      "<ul>\n <li>Elemento de fuera\n  <ul>\n   <li>Elemento de dentro</li>\n  </ul>\n </li>\n</ul>",
    ],
    [
      "a translation that lost a placeholder: pieces one by one, code in place",
      "<p>Run <code>make</code> now, then <em>wait</em>.</p>",
      (t) => (t.includes("`") ? t.replace(/`\d+`/, "") : t.toUpperCase()),
      "<p>RUN <code>make</code> NOW, THEN <em>WAIT</em>.</p>",
    ],
  ];

  it.each(cases)("%s", async (_, body, translation, written) => {
    const translated = await translateEpub(book(body), markingOptions(translation));
    expect(entryText(translated, "c.xhtml")).toBe(`<html><body>${written}</body></html>`);
    const unchanged = await translateEpub(book(body), markingOptions((t) => t));
    expect(entryText(unchanged, "c.xhtml")).toBe(`<html><body>${body}</body></html>`);
  });
});

describe("line breaks in chapters", () => {
  const book = (body: string) => archive({ "c.xhtml": `<html><body>${body}</body></html>` });

  it("keeps each word on its line when the engine reorders words", async () => {
    const body = "<p>Recipient name<br/>Company <em>Name</em> Ltd<br />Street address</p>";
    const out = await translateEpub(book(body), reversingOptions);
    expect(entryText(out, "c.xhtml")).toBe(
      "<html><body><p>name Recipient<br/>Ltd <em>Name</em> Company<br />address Street</p></body></html>",
    );
  });

  it("sends a sentence that runs over a break whole, and a break inside skipped code changes nothing", async () => {
    const options = markingOptions();
    await translateEpub(book("<p>The tool reads<br/>every file.</p><p>One<pre>a<br/>b</pre>two.</p>"), options);
    expect(sent(options)).toEqual(["The tool reads `0` every file.", "One", "two."]);
  });
});

describe("hostile chapters", () => {
  // Each input is large enough that a scan that backtracks or restarts at every "<" would take
  // minutes; every scan here goes forward once, so the answers come at once.
  const N = 500_000;
  it.each<[string, string, (t: string) => string, string]>([
    ["unclosed html tags", "<html".repeat(N / 5), markEpubRtl, "<html".repeat(N / 5)],
    ["spaces inside the html tag", `<html${" ".repeat(N)}/>`, markEpubRtl, '<html dir="rtl"/>'],
    ["quotes that never close", `<html lang="${"'".repeat(N)}>`, markEpubRtl, `<html lang="${"'".repeat(N)}>`],
    ["unclosed tags in a block", `<p>a${"<b".repeat(N / 2)}`, (t) => JSON.stringify(blockTexts(t)), '["a"]'],
    ["comment starts", `<p>a${"<!-".repeat(N / 3)}</p>`, (t) => JSON.stringify(blockTexts(t)), '["a"]'],
    ["blank runs between blocks", `<li>x${"<ul> </ul>".repeat(N / 10)}</li>`, (t) => JSON.stringify(blockTexts(t)), '["x"]'],
    // Each closing tag that matches nothing open must not search the whole stack.
    ["unmatched closing tags under open blocks", "<p>x".repeat(N / 5) + "</li>".repeat(N / 5), (t) => String(blockTexts(t).length), String(N / 5)],
  ])("%s", (_, input, run, expected) => {
    expect(run(input)).toBe(expected);
  });

  it("reads navigation labels of a hostile .ncx at once", async () => {
    const ncx = `<ncx>${"<text ".repeat(N / 6)}<text>Label</text></ncx>`;
    const options = markingOptions();
    await translateEpub(archive({ "toc.ncx": ncx, "open.ncx": `<ncx><text>${"<text>".repeat(N / 6)}` }), options);
    expect(sent(options)).toEqual(["Label"]);
  });
});
