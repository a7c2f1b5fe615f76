import { checkSync } from "recheck";
import { describe, expect, it } from "vitest";

import { TEXT_PATTERNS, isTranslatableCell, translateDocx, translatePptx, translateXlsx } from "./office";
import type { FormatOptions } from "./segments";
import { markingOptions, propertyOrderFaults, sent } from "./test-support";
import { descendants, parseXml, textOf } from "./xml-tree";
import { archive, entryText } from "./zip-fixture";
import { readZip } from "./zip";

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const body = (paragraphs: string) =>
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document ${W}><w:body>${paragraphs}<w:sectPr/></w:body></w:document>`;

const run = (text: string, properties = "") => `<w:r>${properties && `<w:rPr>${properties}</w:rPr>`}<w:t xml:space="preserve">${text}</w:t></w:r>`;
const field = (instruction: string, result: string) =>
  `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> ${instruction} </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>${result}</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>`;
const TAB = "<w:r><w:tab/></w:r>";

const identity: FormatOptions = { translate: async (texts) => texts };

async function docx(document: string, options: FormatOptions = markingOptions()): Promise<string> {
  return entryText(await translateDocx(archive({ "word/document.xml": body(document) }), options), "word/document.xml");
}

/** Each text element's text in order, with the names of the elements between them. */
function layout(xml: string, textName: string, keep: readonly string[]): string[] {
  const root = parseXml(xml);
  return descendants(root, (e) => e.name === textName || keep.includes(e.name)).map((e) => (e.name === textName ? textOf(e) : `<${e.name}>`));
}
const DOCX_MARKS = ["w:tab", "w:br", "w:fldChar", "w:instrText", "w:footnoteReference", "w:hyperlink", "w:vertAlign"];

describe("docx paragraphs with tabs, breaks, fields and formatting", () => {
  it("keeps every run's formatting and sends each line of the paragraph as one text", async () => {
    const options = markingOptions((t) => t.toUpperCase());
    const out = await docx(`<w:p>${run("A sentence ")}${run("with bold", "<w:b/>")}<w:r><w:tab/><w:t> words &amp; more.</w:t></w:r></w:p>`, options);
    expect(sent(options)).toEqual(["A sentence `0` with bold", "words & more."]);
    expect(out).toBe(
      body(
        '<w:p><w:r><w:t xml:space="preserve">A SENTENCE </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">WITH BOLD</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve"> WORDS &amp; MORE.</w:t></w:r></w:p>',
      ),
    );
  });

  // Each case: paragraph, text sent, layout after a marking translation.
  it.each([
    [
      "footer with a page count",
      `${TAB}${run("Page ")}${field("PAGE", "28")}${run(" / ")}${field("NUMPAGES", "4072")}`,
      ["Page `0` /"],
      ["<w:tab>", "«Page ", "<w:fldChar>", "<w:instrText>", "<w:fldChar>", "28", "<w:fldChar>", " /» ", "<w:fldChar>", "<w:instrText>", "<w:fldChar>", "4072", "<w:fldChar>"],
    ],
    [
      "contents line with a page reference",
      `${run("About this Library")}${TAB}${field("PAGEREF _Toc1 \\h", "2")}`,
      ["About this Library"],
      ["«About this Library»", "<w:tab>", "<w:fldChar>", "<w:instrText>", "<w:fldChar>", "2", "<w:fldChar>"],
    ],
    [
      "superscript inside a word",
      `${run("Volume [Å")}${run("3", '<w:vertAlign w:val="superscript"/>')}${run("]")}`,
      ["Volume [Å `0` 3 `1` ]"],
      ["«Volume [Å", "<w:vertAlign>", "3", "]»"],
    ],
    [
      "footnote reference after its word",
      `${run("As shown")}<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="2"/></w:r>${run(" in the table.")}`,
      ["As shown `0` in the table."],
      ["«As shown", "<w:footnoteReference>", " in the table.»"],
    ],
    [
      "link inside a sentence",
      `${run("See ")}<w:hyperlink r:id="rId4" xmlns:r="r">${run("the manual")}</w:hyperlink>${run(" for details.")}`,
      ["See `0` the manual `1` for details."],
      ["«See ", "<w:hyperlink>", "the manual", " for details.»"],
    ],
    [
      "line break between two lines",
      `<w:r><w:t>Pascal Verdier</w:t><w:br/><w:t>ESRF, Grenoble</w:t></w:r>`,
      ["Pascal Verdier", "ESRF, Grenoble"],
      ["«Pascal Verdier»", "<w:br>", "«ESRF, Grenoble»"],
    ],
  ])("%s: boundaries stay where they were, and nothing changes when nothing is translated", async (_, paragraph, expectedSent, expectedLayout) => {
    const source = `<w:p>${paragraph}</w:p>`;
    expect(await docx(source, identity)).toBe(body(source));
    const options = markingOptions();
    const out = await docx(source, options);
    expect(sent(options)).toEqual(expectedSent);
    expect(layout(out, "w:t", DOCX_MARKS)).toEqual(expectedLayout);
  });

  it("a translation of another length leaves a footnote reference after the words it follows", async () => {
    const options = markingOptions((t) => t.replace("As shown", "Comme le montre").replace("in the table.", "dans le tableau ci-dessous."));
    const out = await docx(`<w:p>${run("As shown")}<w:r><w:footnoteReference w:id="2"/></w:r>${run(" in the table.")}</w:p>`, options);
    expect(layout(out, "w:t", DOCX_MARKS)).toEqual(["Comme le montre", "<w:footnoteReference>", " dans le tableau ci-dessous."]);
  });

  it("a table of contents field over several paragraphs keeps its instruction, and its entries are translated", async () => {
    const begin = `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \\o "1-3" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>`;
    const entry = (text: string, page: string) => `${run(text)}${TAB}${field("PAGEREF _Toc" + page, page)}`;
    const source = `<w:p>${begin}${entry("Introduction", "1")}</w:p><w:p>${entry("Getting started", "4")}<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>`;
    const options = markingOptions();
    const out = await docx(source, options);
    expect(sent(options)).toEqual(["Introduction", "Getting started"]);
    expect(layout(out, "w:t", ["w:instrText"]).filter((x) => x !== "<w:instrText>")).toEqual(["«Introduction»", "1", "«Getting started»", "4"]);
    expect(out).toContain('<w:instrText xml:space="preserve"> TOC \\o "1-3" </w:instrText>');
  });

  it("translates the text of a link field, and keeps a page reference inside it", async () => {
    const link = `<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK \\l "_Toc1" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>`;
    const options = markingOptions();
    const out = await docx(`<w:p>${link}${run("Introduction")}${TAB}${field("PAGEREF _Toc1 \\h", "1")}<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>`, options);
    expect(sent(options)).toEqual(["Introduction"]);
    expect(layout(out, "w:t", ["w:tab"])).toEqual(["«Introduction»", "<w:tab>", "1"]);
  });

  it("never translates a simple field's result", async () => {
    const options = markingOptions();
    const out = await docx(`<w:p>${run("Printed on ")}<w:fldSimple w:instr=" DATE "><w:r><w:t>31 May 2024</w:t></w:r></w:fldSimple>${run(" by the office.")}</w:p>`, options);
    expect(sent(options)).toEqual(["Printed on `0` by the office."]);
    expect(out).toContain("<w:t>31 May 2024</w:t>");
  });

  it("translates text-box paragraphs on their own, inside the paragraph that holds them", async () => {
    const box = (text: string) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
    const p = `<w:p>${run("Outer start")}<w:r><w:drawing><w:txbxContent>${box("Box one")}${box("Box two")}</w:txbxContent></w:drawing></w:r>${run(" outer end")}</w:p>`;
    const options = markingOptions();
    const out = await docx(p + '<w:p/><w:p w:rsidR="1"/>' + box("Last"), options);
    expect(sent(options)).toEqual(["Outer start `0` outer end", "Box one", "Box two", "Last"]);
    expect(layout(out, "w:t", ["w:drawing"])).toEqual(["«Outer start", "<w:drawing>", "«Box one»", "«Box two»", " outer end»", "«Last»"]);
    expect(out).toContain('<w:p/><w:p w:rsidR="1"/><w:p><w:r><w:t xml:space="preserve">«Last»</w:t>');
  });

  it("translates headers, footers and notes but not comments or unknown parts", async () => {
    const text = (t: string) => body(`<w:p><w:r><w:t>${t}</w:t></w:r></w:p>`);
    const image = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0xff, 0x00]);
    const input = archive([
      ["[Content_Types].xml", "<Types/>"],
      ["word/", ""],
      ["word/document.xml", text("Body")],
      ["word/header2.xml", text("Head")],
      ["word/footer.xml", text("Foot")],
      ["word/footnotes.xml", text("Note")],
      ["word/comments.xml", text("Comment")],
      ["word/media/1", image],
      // A name that a JavaScript object would move to the front stays last.
      ["1", "last"],
    ]);
    const options = markingOptions();
    const output = await translateDocx(input, options);
    expect(sent(options)).toEqual(["Body", "Head", "Foot", "Note"]);
    const before = readZip(input);
    const after = readZip(output);
    expect(after.map((e) => e.name)).toEqual(before.map((e) => e.name));
    for (const name of ["[Content_Types].xml", "word/", "word/comments.xml", "word/media/1", "1"]) {
      expect(after.find((e) => e.name === name)!.bytes, name).toEqual(before.find((e) => e.name === name)!.bytes);
    }
  });

  it("refuses a part that is not well-formed with the parser's message", async () => {
    await expect(docx("<w:p><w:r><w:t>open</w:r></w:p>")).rejects.toThrow(/^word\/document\.xml:2:\d+: unexpected close tag/);
  });
});

describe("office lines", () => {
  const BR = "<w:r><w:br/></w:r>";
  const control = (text: string) => `<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>${run(text)}</w:sdtContent></w:sdt>`;
  const slide = (paragraph: string) => archive({ "ppt/slides/slide1.xml": `<p:sld>${paragraph}</p:sld>` });
  const aRun = (text: string) => `<a:r><a:t>${text}</a:t></a:r>`;

  // Each case: a paragraph and the texts it sends; a line break, a tab or a page break ends a
  // text unless one sentence visibly runs on over a line break.
  it.each([
    ["a sentence broken by hand runs on whole", `${run("A sentence that the author")}${BR}${run("broke by hand.")}`, ["A sentence that the author `0` broke by hand."]],
    ["a line that ends a sentence stays alone", `${run("Done.")}${BR}${run("then more")}`, ["Done.", "then more"]],
    ["a line that begins with a capital stays alone", `${run("Recipient's name")}${BR}${run("Company Name")}`, ["Recipient's name", "Company Name"]],
    ["an address on the next line is no sentence's end", `${run("Content by &lt;Put Your Name&gt;")}${BR}${run("http://example.org")}`, ["Content by <Put Your Name>", "http://example.org"]],
    ["a page break ends a line even mid-sentence", `${run("the first")}<w:r><w:br w:type="page"/></w:r>${run("second page")}`, ["the first", "second page"]],
    ["a tab ends a line even mid-sentence", `${run("name")}${TAB}${run("value here")}`, ["name", "value here"]],
    ["a carriage return is a line break", `${run("Street")}<w:r><w:cr/></w:r>${run("City")}`, ["Street", "City"]],
    [
      "lines of an address, each in a content control of its own, stay apart",
      `${control("Company Name")}${BR}${control("address street")}${BR}${control("address postal code")}${control(" address city")}`,
      ["Company Name", "address street", "address postal code `0` address city"],
    ],
    ["formatting inside a line stays a placeholder", `${run("Press ")}${run("Enter", "<w:b/>")}${BR}${run("Then wait.")}`, ["Press `0` Enter", "Then wait."]],
  ])("docx: %s", async (_, paragraph, expected) => {
    const source = `<w:p>${paragraph}</w:p>`;
    expect(await docx(source, identity)).toBe(body(source));
    const options = markingOptions();
    await docx(source, options);
    expect(sent(options)).toEqual(expected);
  });

  it("pptx: each line of a text box goes on its own, and a tab in the text comes back where it stood", async () => {
    const paragraph = `<a:p>${aRun("Content by Ann")}<a:br/>${aRun("License:\tGPL")}<a:br/>${aRun("and more")}</a:p>`;
    const options = markingOptions();
    const out = entryText(await translatePptx(slide(paragraph), options), "ppt/slides/slide1.xml");
    expect(sent(options)).toEqual(["Content by Ann", "License:", "GPL `0` and more"]);
    expect(layout(out, "a:t", ["a:br"])).toEqual(["«Content by Ann»", "<a:br>", "«License:»\t«GPL", "<a:br>", "and more»"]);
  });

  it("xlsx: the lines of a cell go one by one and keep their line ends", async () => {
    const strings = '<sst><si><t xml:space="preserve">First line\nSecond line\nThird</t></si></sst>';
    const options = markingOptions();
    const out = entryText(await translateXlsx(archive({ "xl/sharedStrings.xml": strings }), options), "xl/sharedStrings.xml");
    expect(sent(options)).toEqual(["First line", "Second line", "Third"]);
    expect(out).toContain("«First line»\n«Second line»\n«Third»");
  });
});

describe("office runs set as code", () => {
  const STYLES = (styles: string, defaults = "") =>
    `<w:styles ${W}><w:docDefaults><w:rPrDefault><w:rPr>${defaults}</w:rPr></w:rPrDefault></w:docDefaults>${styles}</w:styles>`;
  // As LibreOffice writes its Source Text and Preformatted Text styles into a Word document.
  const LIBREOFFICE_STYLES = STYLES(
    '<w:style w:type="paragraph" w:styleId="Normal" w:default="1"><w:name w:val="Normal"/></w:style>' +
      '<w:style w:type="character" w:styleId="SourceText"><w:name w:val="Source Text"/><w:rPr><w:rFonts w:ascii="Liberation Mono" w:hAnsi="Liberation Mono"/></w:rPr></w:style>' +
      '<w:style w:type="paragraph" w:styleId="PreformattedText"><w:name w:val="Preformatted Text"/><w:rPr><w:rFonts w:ascii="Liberation Mono" w:hAnsi="Liberation Mono"/></w:rPr></w:style>' +
      // pandoc's highlighting styles are based on its Verbatim Char.
      '<w:style w:type="character" w:customStyle="1" w:styleId="VerbatimChar"><w:name w:val="Verbatim Char"/></w:style>' +
      '<w:style w:type="character" w:customStyle="1" w:styleId="KeywordTok"><w:name w:val="Keyword Tok"/><w:basedOn w:val="VerbatimChar"/><w:rPr><w:b/></w:rPr></w:style>',
    '<w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/>',
  );
  const styled = (text: string, style: string) => run(text, `<w:rStyle w:val="${style}"/>`);
  const font = (text: string, name: string) => run(text, `<w:rFonts w:ascii="${name}" w:hAnsi="${name}"/>`);

  async function docxWithStyles(paragraphs: string, styles: string | undefined, options: FormatOptions): Promise<string> {
    const files: Record<string, string> = { "word/document.xml": body(paragraphs) };
    if (styles !== undefined) files["word/styles.xml"] = styles;
    return entryText(await translateDocx(archive(files), options), "word/document.xml");
  }

  // Each case: paragraph, styles part, texts sent.
  it.each([
    ["a character style for code", `<w:p>${run("Run ")}${styled("make install", "SourceText")}${run(" as root.")}</w:p>`, LIBREOFFICE_STYLES, ["Run `0` as root."]],
    ["a style based on one for code", `<w:p>${run("Type ")}${styled("return", "KeywordTok")}${run(" here.")}</w:p>`, LIBREOFFICE_STYLES, ["Type `0` here."]],
    ["a code style the document does not define", `<w:p>${run("Call ")}${styled("main()", "VerbatimChar")}${run(" first.")}</w:p>`, undefined, ["Call `0` first."]],
    ["a monospace font", `<w:p>${run("Edit ")}${font("/etc/hosts", "DejaVu Sans Mono")}${run(" first.")}</w:p>`, LIBREOFFICE_STYLES, ["Edit `0` first."]],
    ["a paragraph style for code", '<w:p><w:pPr><w:pStyle w:val="PreformattedText"/></w:pPr>' + run("int main(void) { return 0; }") + "</w:p>", LIBREOFFICE_STYLES, []],
    [
      "a document typed all in Courier, which is prose",
      `<w:p>${font("Dear ", "Courier New")}${font("Sir", "Courier New")}</w:p>`,
      STYLES('<w:style w:type="paragraph" w:styleId="Normal" w:default="1"><w:name w:val="Normal"/></w:style>', '<w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/>'),
      ["Dear Sir"],
    ],
  ])("docx: %s", async (_, paragraph, styles, expected) => {
    const options = markingOptions();
    const out = await docxWithStyles(paragraph, styles, options);
    expect(sent(options)).toEqual(expected);
    for (const code of ["make install", "return", "main()", "/etc/hosts", "int main(void) { return 0; }"]) {
      if (paragraph.includes(`>${code}<`)) expect(out).toContain(`>${code}</w:t>`);
    }
  });

  it("pptx: a run in a monospace font stays as written, unless the paragraph's own font is one", async () => {
    const latin = (name: string) => `<a:latin typeface="${name}"/>`;
    const aRun = (text: string, typeface: string) => `<a:r><a:rPr lang="en-US">${latin(typeface)}</a:rPr><a:t>${text}</a:t></a:r>`;
    const paragraph = (base: string) =>
      `<a:p>${aRun("Run ", base)}${aRun("make install", "Courier New")}${aRun(" as root.", base)}<a:endParaRPr lang="en-US">${latin(base)}</a:endParaRPr></a:p>`;
    const options = markingOptions();
    const input = archive({ "ppt/slides/slide1.xml": `<p:sld>${paragraph("DejaVu Sans")}${paragraph("Courier New")}</p:sld>` });
    const out = entryText(await translatePptx(input, options), "ppt/slides/slide1.xml");
    expect(sent(options)).toEqual(["Run `0` as root.", "Run make install as root."]);
    expect(out).toContain("<a:t>make install</a:t>");
  });
});

describe("docx right to left", () => {
  const hebrew = () => markingOptions(() => "שלום עולם");
  it.each([
    [
      "switched off, as one office suite writes it",
      '<w:pPr><w:pStyle w:val="T"/><w:numPr><w:ilvl w:val="0"/></w:numPr><w:tabs><w:tab w:val="left" w:pos="709"/></w:tabs><w:bidi w:val="0"/><w:jc w:val="left"/><w:rPr/></w:pPr>',
      '<w:rPr><w:rFonts w:ascii="Liberation Serif"/><w:rtl w:val="0"/><w:lang w:val="en-US"/></w:rPr>',
      '<w:bidi/><w:jc w:val="left"/>',
      '<w:rFonts w:ascii="Liberation Serif"/><w:rtl/><w:lang w:val="en-US"/>',
    ],
    [
      "missing among other properties",
      '<w:pPr><w:pStyle w:val="T"/><w:numPr><w:ilvl w:val="0"/></w:numPr><w:tabs><w:tab w:val="left" w:pos="709"/></w:tabs><w:spacing w:after="120"/><w:jc w:val="left"/></w:pPr>',
      '<w:rPr><w:b/><w:sz w:val="24"/><w:lang w:val="en-US"/></w:rPr>',
      "</w:tabs><w:bidi/><w:spacing",
      '<w:sz w:val="24"/><w:rtl/><w:lang w:val="en-US"/>',
    ],
    ["empty properties", "<w:pPr/>", "<w:rPr/>", "<w:pPr><w:bidi/></w:pPr>", "<w:rPr><w:rtl/></w:rPr>"],
    ["no properties", "", "", "<w:p><w:pPr><w:bidi/></w:pPr>", "<w:r><w:rPr><w:rtl/></w:rPr><w:t"],
  ])("paragraph and run properties %s become right to left, in the schema's order", async (_, pPr, rPr, paragraphMark, runMark) => {
    const out = await docx(`<w:p>${pPr}<w:r>${rPr}<w:t>Hello world</w:t></w:r></w:p>`, hebrew());
    expect(out).toContain(paragraphMark);
    expect(out).toContain(runMark);
    expect(out).toContain("שלום עולם");
    expect(propertyOrderFaults(out)).toEqual([]);
  });

  it("leaves a paragraph translated into a left-to-right language as it was marked", async () => {
    const source = '<w:p><w:pPr><w:bidi w:val="0"/></w:pPr><w:r><w:t>Hello world</w:t></w:r></w:p>';
    expect(await docx(source)).toContain('<w:bidi w:val="0"/>');
  });
});

describe("pptx", () => {
  it("translates slide and note paragraphs with letters, adding nothing to the text elements", async () => {
    const slide = '<p:sld><a:p><a:r><a:rPr lang="en"/><a:t>Title &lt;1&gt;</a:t></a:r></a:p><a:p><a:r><a:t>2024 – 3.5%</a:t></a:r></a:p><a:tbl/><a:p/></p:sld>';
    const options = markingOptions();
    const out = await translatePptx(
      archive({ "ppt/slides/slide1.xml": slide, "ppt/notesSlides/notesSlide3.xml": "<a:p><a:t>Note</a:t></a:p>", "ppt/slideLayouts/slideLayout1.xml": "<a:p><a:t>Layout</a:t></a:p>" }),
      options,
    );
    expect(sent(options)).toEqual(["Title <1>", "Note"]);
    expect(entryText(out, "ppt/slides/slide1.xml")).toBe(slide.replace("Title &lt;1&gt;", "«Title &lt;1&gt;»"));
  });

  it("keeps a line break and a slide-number field where they were; runs differing only in spelling marks are one text", async () => {
    const slide =
      '<p:sld><a:p><a:r><a:rPr lang="fr-FR" dirty="0"/><a:t>Pascal </a:t></a:r><a:r><a:rPr lang="fr-FR" err="1" dirty="0"/><a:t>Verdier</a:t></a:r><a:br><a:rPr lang="fr-FR"/></a:br><a:r><a:rPr lang="fr-FR"/><a:t>ESRF, Grenoble</a:t></a:r></a:p>' +
      '<a:p><a:r><a:t>Slide </a:t></a:r><a:fld id="{1}" type="slidenum"><a:t>7</a:t></a:fld></a:p></p:sld>';
    const input = archive({ "ppt/slides/slide1.xml": slide });
    expect(entryText(await translatePptx(input, identity), "ppt/slides/slide1.xml")).toBe(slide);
    const options = markingOptions();
    const out = entryText(await translatePptx(input, options), "ppt/slides/slide1.xml");
    expect(sent(options)).toEqual(["Pascal Verdier", "ESRF, Grenoble", "Slide"]);
    expect(layout(out, "a:t", ["a:br", "a:fld"])).toEqual(["«Pascal Verdier»", "", "<a:br>", "«ESRF, Grenoble»", "«Slide» ", "<a:fld>", "7"]);
  });

  it.each([
    ['<a:pPr algn="l"/>', '<a:pPr rtl="1" algn="l"/>'],
    ['<a:pPr rtl="0"/>', '<a:pPr rtl="0"/>'],
    ["", '<a:p><a:pPr rtl="1"/>'],
  ])("marks a right-to-left paragraph: %j", async (pPr, expected) => {
    const out = await translatePptx(archive({ "ppt/slides/slide1.xml": `<p:sld><a:p>${pPr}<a:r><a:t>Hello</a:t></a:r></a:p></p:sld>` }), markingOptions(() => "مرحبا"));
    expect(entryText(out, "ppt/slides/slide1.xml")).toContain(expected);
  });
});

describe("xlsx", () => {
  const long = (n: number, fill: string) => fill.repeat(n);
  it.each([
    ["Total", true],
    ["=SUM(A1:A3)", false],
    ["12.5 %", false],
    ["$ 1,200 USD", false],
    ["- $ 1 200", false],
    ["1 234,50 EUR", false],
    ["31/05/2024", false],
    ["2024-05-31T10:30", false],
    ["31.05.2024", false],
    ["Q3 2024", true],
    ["   ", false],
    // Long runs that once made the number pattern backtrack.
    ["1, 10,000 spaces, x", "1" + long(10000, " ") + "x", true],
    ["1, spaces, %, spaces, x", "1" + long(10000, " ") + "%" + long(10000, " ") + "x", true],
    ["10,000 signs, then 1x", long(10000, "- ") + "1x", true],
    ["10,000 digits and points, then EURO", long(10000, "1.") + "EURO", true],
    ["10,000 digits and commas, then EUR", long(10000, "1,") + " EUR", false],
  ])("translatable: %j", (...row: [string, boolean] | [string, string, boolean]) => {
    const text = row.length === 3 ? row[1] : row[0];
    const translatable = row.length === 3 ? row[2] : row[1];
    expect(isTranslatableCell(text)).toBe(translatable);
  });

  it("every pattern that text reaches runs in time linear in its input", () => {
    for (const pattern of TEXT_PATTERNS) {
      const report = checkSync(pattern.source, pattern.flags);
      expect(report.status, `${pattern}: ${JSON.stringify(report)}`).toBe("safe");
    }
  });

  it("translates shared strings once and inline cells, never formulas or phonetic guides", async () => {
    const shared = '<sst><si><t>Revenue</t></si><si><r><t>Net </t></r><r><rPr><b/></rPr><t xml:space="preserve">profit</t></r></si><si><t>2024-05-31</t></si><si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si></sst>';
    const sheet = '<worksheet><sheetData><row><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Inline note</t></is></c><c r="C1"><f>CONCAT("a","b")</f><v>ab</v></c><c r="D1" s="1"/></row></sheetData></worksheet>';
    const options = markingOptions();
    const out = await translateXlsx(archive({ "xl/sharedStrings.xml": shared, "xl/worksheets/sheet1.xml": sheet }), options);
    expect(sent(options)).toEqual(["Revenue", "Net `0` profit", "漢字", "Inline note"]);
    expect(entryText(out, "xl/sharedStrings.xml")).toContain('<rPh sb="0" eb="2"><t>かんじ</t></rPh>');
    expect(entryText(out, "xl/sharedStrings.xml")).toContain('<t xml:space="preserve">«Net </t></r><r><rPr><b/></rPr><t xml:space="preserve">profit»</t>');
    expect(entryText(out, "xl/worksheets/sheet1.xml")).toBe(sheet.replace("<t>Inline note</t>", '<t xml:space="preserve">«Inline note»</t>'));
  });
});

describe("containers", () => {
  it("refuses a damaged archive and one whose declared content is absurd", async () => {
    await expect(translateDocx(Uint8Array.from([1, 2, 3, 4]), markingOptions())).rejects.toThrow();
    const three = archive({ a: "x".repeat(3 * 1048576), b: "", c: "" });
    expect(() => readZip(three, { maxEntries: 2, maxTotalBytes: 1 << 30 })).toThrow(
      "This archive lists 3 entries, more than the 2 a document may hold; it was not opened.",
    );
    expect(() => readZip(three, { maxEntries: 10, maxTotalBytes: 1048576 })).toThrow(
      "This archive would unpack to 3 MB, more than the 1 MB a document may hold; it was not opened.",
    );
    expect(readZip(three).map((e) => e.name)).toEqual(["a", "b", "c"]);
  });
});
