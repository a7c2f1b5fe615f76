// Plain text and CSV: line by line or cell by cell, keeping line ends, list markers, inline
// data URIs and the CSV structure. Markdown, read line by line the same way, is in markdown.ts.
import { type FormatOptions, translateSegments } from "./segments";
import { DATA_URI, detectEol, hasLetter, isLoneDataUri, splitBom, splitLines } from "./text";

export type TextFormat = "txt" | "csv";

/** Leading white space with a bullet or "1." / "1)" marker and its spaces, or the white space alone. */
const LIST_PREFIX = /^\s*(?:[-•*‣◦·]|\d+[.)])\s+|^\s*/u;
const PLACEHOLDER = /\u0001(\d+)\u0001/g;

export function splitListPrefix(line: string): { prefix: string; body: string } {
  const prefix = line.match(LIST_PREFIX)![0];
  return { prefix, body: line.slice(prefix.length) };
}

interface SentLine {
  index: number;
  prefix: string;
  body: string;
  uris: string[];
  /** The body with its data URIs replaced by placeholders: what is sent. */
  shielded: string;
}

function restoreDataUris(translated: string, line: SentLine): string {
  if (line.uris.length === 0) return translated.includes("\u0001") ? line.body : translated;
  const counts = new Array(line.uris.length).fill(0);
  const restored = translated.replace(PLACEHOLDER, (whole, n) => {
    const k = Number(n);
    if (k >= line.uris.length) return whole;
    counts[k]++;
    return line.uris[k];
  });
  if (counts.some((c) => c !== 1) || restored.includes("\u0001")) return line.body;
  return restored;
}

export async function translatePlainText(text: string, _format: "txt", options: FormatOptions): Promise<string> {
  const { text: body, bom } = splitBom(text);
  const eol = detectEol(body);
  const { lines, ends } = splitLines(body);
  const sent: SentLine[] = [];
  lines.forEach((line, index) => {
    if (line.trim() === "") return;
    const { prefix, body: lineBody } = splitListPrefix(line);
    if (lineBody.trim() === "") return;
    const uris: string[] = [];
    const shielded = lineBody.replace(DATA_URI, (uri) => `\u0001${uris.push(uri) - 1}\u0001`);
    sent.push({ index, prefix, body: lineBody, uris, shielded });
  });
  const translations = await translateSegments(
    sent.map((s) => s.shielded),
    options,
  );
  const out = [...lines];
  sent.forEach((line, k) => {
    out[line.index] = line.prefix + restoreDataUris(translations[k], line);
  });
  // Each line keeps its own end; breaks inside a translation take the file's.
  return (bom ? "\uFEFF" : "") + out.map((line, k) => line.replace(/\r?\n/g, eol) + ends[k]).join("");
}

/** A cell's text and where it stands in the file, quotes included. */
export interface DelimitedCell {
  text: string;
  start: number;
  end: number;
}

/** Rows of cells, reading quotes as spreadsheets write them; never fails. */
export function readDelimited(text: string, separator: string): DelimitedCell[][] {
  const rows: DelimitedCell[][] = [[]];
  let cell = "";
  let start = 0;
  let quoted = false;
  let atCellStart = true;
  const endCell = (end: number) => {
    rows[rows.length - 1].push({ text: cell, start, end });
    cell = "";
    atCellStart = true;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else quoted = false;
      } else cell += c;
      continue;
    }
    if (c === '"' && atCellStart) {
      quoted = true;
      atCellStart = false;
    } else if (c === separator) {
      endCell(i);
      start = i + 1;
    } else if (c === "\r" || c === "\n") {
      endCell(i);
      if (c === "\r" && text[i + 1] === "\n") i++;
      rows.push([]);
      start = i + 1;
    } else {
      cell += c;
      atCellStart = false;
    }
  }
  endCell(text.length);
  const last = rows[rows.length - 1];
  if (rows.length > 1 && last.length === 1 && last[0].text === "") rows.pop();
  return rows;
}

export const parseDelimited = (text: string, separator: string): string[][] =>
  readDelimited(text, separator).map((row) => row.map((cell) => cell.text));

/** A cell as written between separators: quoted when it holds a quote, the separator or a line end. */
export function quoteCell(cell: string, separator = ","): string {
  const needsQuotes = cell.includes('"') || cell.includes(separator) || cell.includes("\r") || cell.includes("\n");
  return needsQuotes ? `"${cell.replace(/"/g, '""')}"` : cell;
}

const SEPARATORS = [",", ";", "\t"];
const SNIFF_LENGTH = 64 * 1024;

/**
 * The separator a delimited file uses: of comma, semicolon and tab, the one that gives the first
 * row more than one cell and the most rows of that same width, then the most cells; comma when
 * none does. Quotes are read as in the file, so separators inside quoted cells do not count.
 */
export function detectSeparator(text: string): string {
  const cut = text.length > SNIFF_LENGTH;
  let best = { separator: ",", rows: 0, width: 0 };
  for (const separator of SEPARATORS) {
    const rows = parseDelimited(text.slice(0, SNIFF_LENGTH), separator);
    if (cut && rows.length > 1) rows.pop();
    const width = rows[0].length;
    if (width < 2) continue;
    const same = rows.filter((row) => row.length === width).length;
    if (same > best.rows || (same === best.rows && width > best.width)) best = { separator, rows: same, width };
  }
  return best.separator;
}

/**
 * Only the cells whose translation differs are written again, quoted as they need; every other
 * byte, stray quotes and each row's own line end included, stays as it was.
 */
export async function translateDelimited(source: string, separator: string, options: FormatOptions): Promise<string> {
  const { text, bom } = splitBom(source);
  const cells = readDelimited(text, separator)
    .flat()
    .filter((cell) => hasLetter(cell.text) && !isLoneDataUri(cell.text));
  const translations = await translateSegments(
    cells.map((cell) => cell.text),
    options,
  );
  let out = "";
  let at = 0;
  cells.forEach((cell, k) => {
    if (translations[k] === cell.text) return;
    out += text.slice(at, cell.start) + quoteCell(translations[k], separator);
    at = cell.end;
  });
  return (bom ? "\uFEFF" : "") + out + text.slice(at);
}

export function translateTextDocument(text: string, format: TextFormat, options: FormatOptions): Promise<string> {
  return format === "csv" ? translateDelimited(text, detectSeparator(text), options) : translatePlainText(text, format, options);
}
