// A real manual of 5.9 MB whose text part unpacks to 90 MB: the corpus's Lib3MF-1.docx with
// its body repeated a hundred times, made here rather than kept in the corpus.
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";

import { translateDocx } from "../../web/documents/formats/office";
import { ZIP_TEXT_BYTES_AT_ANY_RATIO, readZip } from "../../web/documents/formats/zip";

const COPIES = 100;

describe("a Word document whose text part is larger than it was allowed to be", () => {
  // An outer bound for a loaded machine: the part is read and written in well under a minute.
  it("translates every paragraph of a 90 MB document.xml", { timeout: 300_000 }, async () => {
    const files = unzipSync(readFileSync(join(__dirname, "../fixtures/documents/real/Lib3MF-1.docx")));
    const one = strFromU8(files["word/document.xml"]);
    const bodyStart = one.indexOf("<w:body>") + "<w:body>".length;
    const bodyEnd = one.lastIndexOf("<w:sectPr");
    files["word/document.xml"] = strToU8(one.slice(0, bodyStart) + one.slice(bodyStart, bodyEnd).repeat(COPIES) + one.slice(bodyEnd));
    const input = zipSync(files, { level: 6 });
    const size = files["word/document.xml"].length;
    expect(size).toBeGreaterThan(ZIP_TEXT_BYTES_AT_ANY_RATIO);
    expect(input.length).toBeLessThan(7 * 1048576);

    const upperCase = { translate: async (texts: string[]) => texts.map((t) => t.toUpperCase()) };
    const documentXml = (docx: Uint8Array) => strFromU8(readZip(docx).find((e) => e.name === "word/document.xml")!.bytes);
    const single = documentXml(await translateDocx(readFileSync(join(__dirname, "../fixtures/documents/real/Lib3MF-1.docx")), upperCase));
    const part = documentXml(await translateDocx(input, upperCase));
    // Every copy of the body comes back as the document's one body does on its own.
    const body = (xml: string) => xml.slice(xml.indexOf("<w:body>"), xml.lastIndexOf("<w:sectPr"));
    expect(body(single)).not.toBe(one.slice(bodyStart - "<w:body>".length, bodyEnd));
    expect(body(part)).toBe("<w:body>" + body(single).slice("<w:body>".length).repeat(COPIES));
  });
});
