// Plain text and CSV: line by line or cell by cell, keeping line ends, list markers, inline
// data URIs and the CSV structure. Markdown, read line by line the same way, is in markdown.ts.
import { type FormatOptions, translateSegments } from "./segments";
import { DATA_URI, detectEol, hasLetter, isLoneDataUri, splitBom } from "./text";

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
  const lines = body.split(/\r?\n/);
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
  return (bom ? "\uFEFF" : "") + out.join("\n").replace(/\n/g, eol);
}

/** Rows of cells, reading quotes as spreadsheets write them; never fails. */
export function parseDelimited(text: string, separator: string): string[][] {
  const rows: string[][] = [[]];
  let cell = "";
  let quoted = false;
  let atCellStart = true;
  const endCell = () => {
    rows[rows.length - 1].push(cell);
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
      endCell();
    } else if (c === "\r" || c === "\n") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      endCell();
      rows.push([]);
    } else {
      cell += c;
      atCellStart = false;
    }
  }
  endCell();
  const last = rows[rows.length - 1];
  if (rows.length > 1 && last.length === 1 && last[0] === "") rows.pop();
  return rows;
}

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

export async function translateDelimited(text: string, separator: string, options: FormatOptions): Promise<string> {
  const { text: body, bom } = splitBom(text);
  const eol = detectEol(body);
  const endsWithEol = /\r?\n$/.test(body);
  const rows = parseDelimited(body, separator);
  const places: [number, number][] = [];
  rows.forEach((row, r) =>
    row.forEach((cell, c) => {
      if (hasLetter(cell) && !isLoneDataUri(cell)) places.push([r, c]);
    }),
  );
  const translations = await translateSegments(
    places.map(([r, c]) => rows[r][c]),
    options,
  );
  places.forEach(([r, c], k) => {
    rows[r][c] = translations[k];
  });
  const written = rows.map((row) => row.map((cell) => quoteCell(cell, separator)).join(separator)).join(eol);
  return (bom ? "\uFEFF" : "") + written + (endsWithEol ? eol : "");
}

export function translateTextDocument(text: string, format: TextFormat, options: FormatOptions): Promise<string> {
  return format === "csv" ? translateDelimited(text, detectSeparator(text), options) : translatePlainText(text, format, options);
}
