import { readFileSync } from "node:fs";
import fontkit from "@pdf-lib/fontkit";
import { PDFDocument, StandardFonts, type PDFFont, type PDFPage } from "pdf-lib";
import { beforeAll, describe, expect, it } from "vitest";
import { isAbortError } from "../pipeline/index";
import { isRtlLine, isScanPage, pdfSaveName, pdfTranslationText, readPdfPages, type PdfLibrary, type PdfPage } from "./pdf-layout";

const HEIGHT = 800;

interface Fonts {
  latin: PDFFont;
  bold: PDFFont;
  wide: PDFFont;
}

/** Draws words at their own positions, as a typesetter puts runs; y is the top edge in page units. */
const put = (page: PDFPage, font: PDFFont, size: number, runs: [string, number][], top: number) => {
  for (const [text, x] of runs) page.drawText(text, { x, y: HEIGHT - top - size, size, font });
};
const widthOf = (font: PDFFont, text: string, size: number) => font.widthOfTextAtSize(text, size);

interface LayoutCase {
  name: string;
  draw: (page: PDFPage, fonts: Fonts) => void;
  blocks: { text: string; rtl?: boolean }[];
}

const CASES: LayoutCase[] = [
  {
    name: "a heading twice the body height starts its own block; an indented first line still joins",
    draw: (page, { bold, latin }) => {
      put(page, bold, 24, [["Annual report", 50]], 60);
      put(page, latin, 12, [["The year began", 65]], 100);
      put(page, latin, 12, [["with a quiet spring and", 50]], 114.4);
      put(page, latin, 12, [["ended in a busy winter.", 50]], 128.8);
    },
    blocks: [{ text: "Annual report" }, { text: "The year began with a quiet spring and ended in a busy winter." }],
  },
  {
    name: "a wide gap between items is a space, touching items join without one",
    draw: (page, { latin }) => {
      put(page, latin, 12, [["Hello", 50], ["world", 100]], 60);
      const first = "transl";
      put(page, latin, 12, [[first, 50], ["ation", 50 + widthOf(latin, first, 12)]], 74.4);
    },
    blocks: [{ text: "Hello world translation" }],
  },
  {
    name: "two columns at the same heights interleave, lines being formed by height alone",
    draw: (page, { latin }) => {
      put(page, latin, 12, [["Left one", 50], ["Right one", 320]], 60);
      put(page, latin, 12, [["Left two", 50], ["Right two", 320]], 74.4);
    },
    blocks: [{ text: "Left one Right one Left two Right two" }],
  },
  {
    name: "a gap of a blank line between paragraphs ends the block",
    draw: (page, { latin }) => {
      put(page, latin, 12, [["First paragraph here.", 50]], 60);
      put(page, latin, 12, [["Second paragraph here.", 50]], 90);
    },
    blocks: [{ text: "First paragraph here." }, { text: "Second paragraph here." }],
  },
  {
    name: "an Arabic line reads from right to left and its ragged left edge does not split the block",
    draw: (page, { wide }) => {
      put(page, wide, 12, [["مرحبا", 500], ["بالعالم", 450], ["الجميل", 405]], 60);
      put(page, wide, 12, [["كيف", 511], ["حالك", 480]], 74.4);
    },
    blocks: [{ text: "مرحبا بالعالم الجميل كيف حالك", rtl: true }],
  },
  {
    name: "a line with far more Latin letters than twice its Arabic ones reads left to right",
    // Runs of one font close together come out of the library as one item, so the Latin runs
    // are set in another font than the Arabic word.
    draw: (page, { latin, wide }) => {
      put(page, latin, 12, [["Welcome", 50]], 60);
      put(page, wide, 12, [["مرحبا", 110]], 60);
      put(page, latin, 12, [["to the conference", 150]], 60);
    },
    blocks: [{ text: "Welcome مرحبا to the conference", rtl: false }],
  },
  {
    name: "a block of digits and punctuation is kept as a block of its own",
    draw: (page, { latin, bold }) => {
      put(page, bold, 18, [["Totals", 50]], 60);
      put(page, latin, 12, [["2024 — 17.5%", 50]], 100);
    },
    blocks: [{ text: "Totals" }, { text: "2024 — 17.5%" }],
  },
];

let pages: PdfPage[] = [];
let pdfjs: PdfLibrary;
let twoPagesWithAScan: Uint8Array;

async function makeFonts(doc: PDFDocument): Promise<Fonts> {
  doc.registerFontkit(fontkit);
  return {
    latin: await doc.embedFont(StandardFonts.Helvetica),
    bold: await doc.embedFont(StandardFonts.HelveticaBold),
    wide: await doc.embedFont(readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), { subset: true }),
  };
}

beforeAll(async () => {
  const library = await import("pdfjs-dist/legacy/build/pdf.mjs");
  // Quiet: the standard fonts' metrics are not needed to read text.
  pdfjs = { getDocument: (source) => library.getDocument({ ...source, verbosity: 0 }) };
  const doc = await PDFDocument.create();
  const fonts = await makeFonts(doc);
  for (const c of CASES) c.draw(doc.addPage([600, HEIGHT]), fonts);
  pages = await readPdfPages(pdfjs, await doc.save(), () => undefined, { aborted: false });

  const scanned = await PDFDocument.create();
  const scanFonts = await makeFonts(scanned);
  put(scanned.addPage([600, HEIGHT]), scanFonts.latin, 12, [["A page with a real text layer.", 50]], 60);
  put(scanned.addPage([600, HEIGHT]), scanFonts.latin, 10, [["2", 300]], 760);
  twoPagesWithAScan = await scanned.save();
  // An outer bound: loading the library and reading the pages takes seconds on a loaded machine.
}, 60_000);

describe("PDF text items into lines and blocks", () => {
  it.each(CASES.map((c, i) => [c.name, i] as const))("%s", (_name, index) => {
    const page = pages[index];
    expect(page.page).toBe(index + 1);
    const expected = CASES[index].blocks;
    expect(page.blocks.map((b) => b.text)).toEqual(expected.map((b) => b.text));
    expected.forEach((b, i) => {
      if (b.rtl !== undefined) expect(page.blocks[i].rtl, b.text).toBe(b.rtl);
    });
    expect(page.blocks.map((b) => b.id)).toEqual(expected.map((_, i) => `b${i}`));
  });

  it("gives each block the union of its lines and the median line height", () => {
    const [heading, body] = pages[0].blocks;
    expect(heading.fontPx).toBeGreaterThan(1.5 * body.fontPx);
    expect(body.bbox.x).toBeCloseTo(50, 0);
    expect(body.bbox.y).toBeGreaterThan(heading.bbox.y + heading.bbox.h);
    // Three lines 14.4 apart: from the first top to the last bottom.
    expect(body.bbox.h).toBeGreaterThan(2 * 14.4);
    expect(body.bbox.h).toBeLessThan(3 * 14.4);
  });
});

describe("reading a PDF's pages", () => {
  it("finds the page that holds only a page number to be a scan", async () => {
    const seen: [number, number][] = [];
    const read = await readPdfPages(pdfjs, twoPagesWithAScan, (i, n) => seen.push([i, n]), { aborted: false });
    expect(seen).toEqual([
      [1, 2],
      [2, 2],
    ]);
    expect(read.map(isScanPage)).toEqual([false, true]);
  });

  it("stops with an abort error before the next page and always destroys the loading task", async () => {
    const signal = { aborted: false };
    let destroyed = 0;
    const counting: PdfLibrary = {
      getDocument: (source) => {
        const task = pdfjs.getDocument(source);
        return { promise: task.promise, destroy: () => (destroyed++, task.destroy()) };
      },
    };
    const bytes = twoPagesWithAScan.slice();
    const failure = await readPdfPages(counting, bytes, () => (signal.aborted = true), signal).catch((e: unknown) => e);
    expect(isAbortError(failure)).toBe(true);
    expect(destroyed).toBe(1);
    expect(bytes).toEqual(twoPagesWithAScan);

    const damaged = await readPdfPages(counting, new TextEncoder().encode("%PDF-1.7 not really"), () => undefined, { aborted: false }).catch((e: unknown) => e);
    expect(damaged).toBeInstanceOf(Error);
    expect(isAbortError(damaged)).toBe(false);
    expect(destroyed).toBe(2);
  });
});

describe("line direction", () => {
  it.each([
    ["שלום עולם", true],
    ["مرحبا 2024!", true],
    ["Hello مرحبا", true],
    ["Hello world مرحبا", false],
    ["12, 13.", false],
    ["ދިވެހި", true],
  ])("%j is right to left: %s", (text, rtl) => {
    expect(isRtlLine(text)).toBe(rtl);
  });
});

describe("the saved translation", () => {
  it("has one section per page with text, paragraphs apart, lines ending in LF", () => {
    const text = pdfTranslationText([
      { page: 1, texts: ["Uno", "  ", "Dos"] },
      { page: 2, texts: [" "] },
      { page: 4, texts: ["Tres"] },
    ]);
    expect(text).toBe("— page 1 —\n\nUno\n\nDos\n\n— page 4 —\n\nTres\n");
  });

  it.each([
    ["report.pdf", "spa_Latn", "report.es.txt"],
    ["SCAN.PDF", "deu_Latn", "SCAN.de.txt"],
    ["notes.pdf.pdf", "fra_Latn", "notes.pdf.fr.txt"],
  ])("%s into %s is saved as %s", (name, target, saved) => {
    expect(pdfSaveName(name, target)).toBe(saved);
  });
});
