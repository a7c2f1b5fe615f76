// A PDF page's positioned text items rebuilt into reading lines and paragraph blocks, the
// reading of a document's pages through the PDF library, and the saved translation's text.
import { abortError, floresToBcp47 } from "../pipeline/index";

/** One text item: left and top edge at scale 1, y measured down from the top of the page. */
export interface PdfTextItem {
  str: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface PdfLine {
  /** In reading order. */
  items: PdfTextItem[];
  /** The smallest item top. */
  y: number;
  h: number;
  rtl: boolean;
}

export interface PdfBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface PdfBlock {
  id: string;
  text: string;
  bbox: PdfBox;
  fontPx: number;
  rtl: boolean;
}

export interface PdfPage {
  page: number;
  blocks: PdfBlock[];
}

export interface PdfPageResult {
  page: number;
  texts: string[];
}

/** A page whose blocks hold fewer characters than this is taken for a scan without text. */
export const SCAN_PAGE_CHARS = 8;

const isRtlChar = (c: number): boolean =>
  (c >= 0x0590 && c <= 0x07bf) || (c >= 0x0860 && c <= 0x08ff) || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff);

const COUNTED = /[^\s0-9\p{P}]/u;

/** Right to left when its Hebrew, Arabic, Syriac or Thaana characters are at least half of its letters. */
export function isRtlLine(text: string): boolean {
  let rtl = 0;
  let counted = 0;
  for (const ch of text) {
    if (isRtlChar(ch.codePointAt(0) ?? 0)) rtl++;
    if (COUNTED.test(ch)) counted++;
  }
  return rtl > 0 && 2 * rtl >= counted;
}

/** Items grouped into lines by vertical position alone, each line in its reading order. */
export function pdfLines(items: readonly PdfTextItem[]): PdfLine[] {
  const centre = (item: PdfTextItem) => item.y + item.h / 2;
  const kept = items.filter((item) => item.str.trim() !== "" && item.h > 0).sort((a, b) => centre(a) - centre(b));
  const groups: { items: PdfTextItem[]; centre: number; h: number }[] = [];
  for (const item of kept) {
    const last = groups[groups.length - 1];
    const c = centre(item);
    if (last && Math.abs(c - last.centre) <= Math.max(item.h, last.h) / 2) {
      last.items.push(item);
      if (item.h > last.h) {
        last.h = item.h;
        last.centre = c;
      }
    } else {
      groups.push({ items: [item], centre: c, h: item.h });
    }
  }
  return groups.map((group) => {
    const rtl = isRtlLine(group.items.map((item) => item.str).join(" "));
    const ordered = [...group.items].sort(rtl ? (a, b) => b.x + b.w - (a.x + a.w) : (a, b) => a.x - b.x);
    return { items: ordered, y: Math.min(...ordered.map((item) => item.y)), h: group.h, rtl };
  });
}

/** The line's text, a space put where the gap between two items is wide enough to be one. */
export function lineText(line: PdfLine): string {
  let text = "";
  line.items.forEach((item, i) => {
    if (i > 0) {
      const previous = line.items[i - 1];
      const gap = line.rtl ? previous.x - (item.x + item.w) : item.x - (previous.x + previous.w);
      if (gap > 0.2 * line.h && !/\s$/u.test(text) && !/^\s/u.test(item.str)) text += " ";
    }
    text += item.str;
  });
  return text.replace(/\s+/gu, " ").trim();
}

function lineBox(line: PdfLine): PdfBox {
  const left = Math.min(...line.items.map((item) => item.x));
  const right = Math.max(...line.items.map((item) => item.x + item.w));
  const top = Math.min(...line.items.map((item) => item.y));
  const bottom = Math.max(...line.items.map((item) => item.y + item.h));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** Whether `next` goes on the paragraph that `line` is in: close below, as tall, aligned. */
export function continuesBlock(line: PdfLine, next: PdfLine): boolean {
  const dy = next.y - line.y;
  if (!(dy > 0) || dy >= 1.6 * line.h || line.rtl !== next.rtl) return false;
  const ratio = next.h / line.h;
  if (ratio < 0.8 || ratio > 1.25) return false;
  const a = lineBox(line);
  const b = lineBox(next);
  const offset = line.rtl ? Math.abs(a.x + a.w - (b.x + b.w)) : Math.abs(a.x - b.x);
  return offset <= 1.5 * Math.max(line.h, next.h);
}

function union(boxes: PdfBox[]): PdfBox {
  const left = Math.min(...boxes.map((b) => b.x));
  const top = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.w));
  const bottom = Math.max(...boxes.map((b) => b.y + b.h));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

export function pdfBlocks(items: readonly PdfTextItem[]): PdfBlock[] {
  const groups: PdfLine[][] = [];
  for (const line of pdfLines(items)) {
    const current = groups[groups.length - 1];
    if (current && continuesBlock(current[current.length - 1], line)) current.push(line);
    else groups.push([line]);
  }
  const blocks: PdfBlock[] = [];
  groups.forEach((lines, index) => {
    const text = lines.map(lineText).join(" ").trim();
    if (text === "") return;
    const heights = lines.map((line) => line.h).sort((a, b) => a - b);
    blocks.push({ id: `b${index}`, text, bbox: union(lines.map(lineBox)), fontPx: heights[heights.length >> 1], rtl: isRtlLine(text) });
  });
  return blocks;
}

export const isScanPage = (page: PdfPage): boolean => page.blocks.reduce((sum, block) => sum + block.text.length, 0) < SCAN_PAGE_CHARS;

/** "— page <n> —", a blank line and the page's texts one paragraph each, for every page with text. */
export function pdfTranslationText(results: readonly PdfPageResult[]): string {
  const sections = results
    .map((result) => ({ page: result.page, texts: result.texts.filter((text) => text.trim() !== "") }))
    .filter((result) => result.texts.length > 0)
    .map((result) => `— page ${result.page} —\n\n${result.texts.join("\n\n")}`);
  return sections.length ? sections.join("\n\n") + "\n" : "";
}

/** "<name without a final .pdf>.<BCP-47 tag>.txt" */
export const pdfSaveName = (fileName: string, target: string): string => `${fileName.replace(/\.pdf$/i, "")}.${floresToBcp47(target)}.txt`;

/** What the tab uses of the PDF library. */
export interface PdfLibrary {
  getDocument(source: { data: Uint8Array }): PdfLoadingTask;
}
export interface PdfLoadingTask {
  promise: Promise<PdfDocumentHandle>;
  destroy(): Promise<void>;
}
export interface PdfDocumentHandle {
  numPages: number;
  getPage(number: number): Promise<PdfPageHandle>;
}
export interface PdfPageHandle {
  getViewport(options: { scale: number }): { height: number };
  getTextContent(): Promise<{ items: readonly unknown[] }>;
}

/** A text content item as positioned text, or undefined for marked-content markers and blanks. */
export function textItem(raw: unknown, pageHeight: number): PdfTextItem | undefined {
  if (typeof raw !== "object" || raw === null) return undefined;
  const item = raw as { str?: unknown; transform?: unknown; width?: unknown; height?: unknown };
  if (typeof item.str !== "string" || item.str.trim() === "" || !Array.isArray(item.transform)) return undefined;
  const h = typeof item.height === "number" ? item.height : 0;
  const w = typeof item.width === "number" ? item.width : 0;
  return { str: item.str, x: Number(item.transform[4]), y: pageHeight - Number(item.transform[5]) - h, w, h };
}

/** Every page's blocks, read one page after another; the loading task is always destroyed. */
export async function readPdfPages(
  library: PdfLibrary,
  bytes: Uint8Array,
  onPage: (index: number, count: number) => void,
  signal: { readonly aborted: boolean },
): Promise<PdfPage[]> {
  // The library takes the buffer over; the caller's copy stays usable.
  const task = library.getDocument({ data: bytes.slice() });
  try {
    const pdf = await task.promise;
    const pages: PdfPage[] = [];
    for (let i = 1; i <= pdf.numPages; i++) {
      if (signal.aborted) throw abortError();
      onPage(i, pdf.numPages);
      const page = await pdf.getPage(i);
      const height = page.getViewport({ scale: 1 }).height;
      const content = await page.getTextContent();
      const items = content.items.map((raw) => textItem(raw, height)).filter((item): item is PdfTextItem => item !== undefined);
      pages.push({ page: i, blocks: pdfBlocks(items) });
    }
    return pages;
  } finally {
    await task.destroy().catch(() => undefined);
  }
}
