// Large office documents from the corpus, their bodies repeated, made here rather than kept in
// the corpus: a real manual of 5.9 MB whose text part unpacks to 90 MB, and what the page holds
// while a large document of each format is being translated.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";

import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";

import { translateDocx, translatePptx, translateXlsx } from "../../web/documents/formats/office";
import type { FormatOptions } from "../../web/documents/formats/segments";
import { ZIP_TEXT_BYTES_AT_ANY_RATIO, readZip } from "../../web/documents/formats/zip";

const REAL = join(__dirname, "../fixtures/documents/real");
const upperCase = { translate: async (texts: string[]) => texts.map((t) => t.toUpperCase()) };

/**
 * The corpus file with the body of each part that `parts` names (from the end of the first
 * match of `from` to the start of the last match of `to`) repeated `times` times.
 */
function repeated(file: string, parts: RegExp, from: RegExp, to: RegExp, times: number): { input: Uint8Array; xmlBytes: number } {
  const files = unzipSync(readFileSync(join(REAL, file)));
  let xmlBytes = 0;
  for (const name of Object.keys(files)) {
    if (!parts.test(name)) continue;
    const text = strFromU8(files[name]);
    const first = from.exec(text)!;
    const start = first.index + first[0].length;
    const end = [...text.matchAll(new RegExp(to, "g"))].at(-1)!.index;
    files[name] = strToU8(text.slice(0, start) + text.slice(start, end).repeat(times) + text.slice(end));
    xmlBytes += files[name].length;
  }
  return { input: zipSync(files, { level: 6 }), xmlBytes };
}

const COPIES = 100;

describe("a Word document whose text part is larger than it was allowed to be", () => {
  // An outer bound for a loaded machine: the part is read and written in well under a minute.
  it("translates every paragraph of a 90 MB document.xml", { timeout: 300_000 }, async () => {
    const one = strFromU8(unzipSync(readFileSync(join(REAL, "Lib3MF-1.docx")))["word/document.xml"]);
    const { input, xmlBytes } = repeated("Lib3MF-1.docx", /^word\/document\.xml$/, /<w:body>/, /<w:sectPr/, COPIES);
    expect(xmlBytes).toBeGreaterThan(ZIP_TEXT_BYTES_AT_ANY_RATIO);
    expect(input.length).toBeLessThan(7 * 1048576);

    const documentXml = (docx: Uint8Array) => strFromU8(readZip(docx).find((e) => e.name === "word/document.xml")!.bytes);
    const single = documentXml(await translateDocx(readFileSync(join(REAL, "Lib3MF-1.docx")), upperCase));
    const part = documentXml(await translateDocx(input, upperCase));
    // Every copy of the body comes back as the document's one body does on its own.
    const body = (xml: string) => xml.slice(xml.indexOf("<w:body>"), xml.lastIndexOf("<w:sectPr"));
    const bodyStart = one.indexOf("<w:body>");
    expect(body(single)).not.toBe(one.slice(bodyStart, one.lastIndexOf("<w:sectPr")));
    expect(body(part)).toBe("<w:body>" + body(single).slice("<w:body>".length).repeat(COPIES));
  });
});

describe("what a large document costs the page while it is translated", () => {
  setFlagsFromString("--expose-gc");
  const collect = runInNewContext("gc") as () => void;
  /** Bytes the heap holds, all garbage collected. */
  const held = () => {
    collect();
    return process.memoryUsage().heapUsed;
  };

  // While the engine translates, a part is held as its text and its units (positions and text
  // pieces), not as its elements: a part's elements alone take more than ten bytes for each
  // byte of its XML.
  it.each<[string, (bytes: Uint8Array, options: FormatOptions) => Promise<Uint8Array>, RegExp, RegExp, RegExp, number]>([
    ["Lib3MF-1.docx", translateDocx, /^word\/document\.xml$/, /<w:body>/, /<w:sectPr/, 10],
    ["example.pptx", translatePptx, /^ppt\/slides\/slide\d+\.xml$/, /<\/p:grpSpPr>/, /<\/p:spTree>/, 640],
    ["deaths.xlsx", translateXlsx, /^xl\/(?:sharedStrings|worksheets\/sheet\d+)\.xml$/, /<sst[^>]*>|<sheetData>/, /<\/sst>|<\/sheetData>/, 860],
  ])("%s with its body repeated holds at most 8 bytes of heap for each byte of XML", { timeout: 120_000 }, async (file, translate, parts, from, to, times) => {
    // The format's code is compiled on a small copy first, so the heap measured holds the document.
    await translate(repeated(file, parts, from, to, 1).input, upperCase);
    const { input, xmlBytes } = repeated(file, parts, from, to, times);
    expect(xmlBytes).toBeGreaterThan(4 * 1048576);
    const before = held();
    let during: number | undefined;
    await translate(input, {
      translate: async (texts: string[]) => {
        during ??= held();
        return upperCase.translate(texts);
      },
    });
    expect((during! - before) / xmlBytes).toBeLessThan(8);
  });
});
