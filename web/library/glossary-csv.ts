// The glossary's CSV file: what Export writes and Import reads. A malformed file never
// fails; whatever does not form a usable row is skipped.

import { LANGUAGES, type GlossaryEntry } from "../pipeline";

export const GLOSSARY_CSV_COLUMNS = ["term", "translation", "pair", "caseSensitive"] as const;
export const GLOSSARY_CSV_NAME = "glossary.csv";
export const GLOSSARY_CSV_TYPE = "text/csv;charset=utf-8";

export function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = "";
  let inQuotes = false;
  let hasContent = false;
  const endRow = () => {
    if (hasContent || field !== "") {
      row.push(field);
      rows.push(row);
    }
    row = [];
    field = "";
    hasContent = false;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inQuotes) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          inQuotes = false;
        }
      } else {
        field += c;
      }
    } else if (c === '"') {
      inQuotes = true;
      hasContent = true;
    } else if (c === ",") {
      row.push(field);
      field = "";
      hasContent = true;
    } else if (c === "\r" || c === "\n") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      endRow();
    } else {
      field += c;
      hasContent = true;
    }
  }
  endRow();
  return rows;
}

// Spreadsheets run a cell that starts with one of these as a formula; an apostrophe in front
// makes them show it as text. An apostrophe that starts a cell is guarded too, so that
// taking one apostrophe off on import gives back exactly what was exported.
const FORMULA_START = /^[=+\-@\t\r']/;

/** The cell as a spreadsheet shows it as text, never as a formula. */
export const guardCell = (text: string): string => (FORMULA_START.test(text) ? `'${text}` : text);

/** Undoes `guardCell`; a cell it did not guard comes back as it is. */
export const unguardCell = (text: string): string => (text.startsWith("'") && FORMULA_START.test(text.slice(1)) ? text.slice(1) : text);

export function glossaryFromCsv(text: string): GlossaryEntry[] {
  const entries: GlossaryEntry[] = [];
  parseCsv(text).forEach((cells, index) => {
    if (index === 0 && cells.length >= 2 && cells[0].trim().toLowerCase() === "term" && cells[1].trim().toLowerCase() === "translation") return;
    if (cells.length < 2) return;
    const term = unguardCell(cells[0].trim());
    if (!term) return;
    const entry: GlossaryEntry = { term, translation: unguardCell(cells[1]) };
    const pair = (cells[2] ?? "").trim();
    if (pair) entry.pair = pair;
    if ((cells[3] ?? "").trim().toLowerCase() === "true") entry.caseSensitive = true;
    entries.push(entry);
  });
  return entries;
}

export function csvField(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function writeCsv(rows: readonly (readonly string[])[]): string {
  return rows.map((row) => row.map(csvField).join(",") + "\r\n").join("");
}

export function glossaryToCsv(entries: readonly GlossaryEntry[]): string {
  return writeCsv([
    GLOSSARY_CSV_COLUMNS,
    ...entries.map((e) => [guardCell(e.term), guardCell(e.translation), e.pair ?? "", e.caseSensitive === true ? "true" : ""]),
  ]);
}

const languageName = (code: string) => LANGUAGES.find((l) => l.flores === code)?.nameEn ?? code;

export function describePairScope(pair: string | undefined): string {
  if (!pair) return "all pairs";
  const arrow = pair.indexOf(">");
  if (arrow < 0) return pair;
  const source = pair.slice(0, arrow);
  const target = pair.slice(arrow + 1);
  if (!source || !target) return pair;
  return `${languageName(source)} → ${languageName(target)}`;
}
