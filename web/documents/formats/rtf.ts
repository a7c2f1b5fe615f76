// RTF: the text between two formatting changes is one run. A paragraph's runs are translated
// as one text, the markup between them kept in place as boundaries, and every byte of markup,
// skipped destinations and binary data is copied as it stands. The text is one character per
// byte (Latin-1), so raw 8-bit bytes survive; runs decode them, and their hex escapes, by the
// document's code page.
import { translateBoundedParagraphs } from "./boundaries";
import { codePageDecoder } from "./code-pages";
import type { FormatOptions } from "./segments";
import { decodeLatin1, hasLetter } from "./text";

export interface RtfRun {
  start: number;
  end: number;
  text: string;
  /** Text in a font of another script, or bytes the code page does not define: kept as it is. */
  foreign: boolean;
  /** The Unicode fallback count in force, which an escape written into the run must honour. */
  uc: number;
  /** The paragraph, cell or line the run belongs to: runs of one are translated together. */
  unit: number;
}

export const RTF_SKIP_DESTINATIONS: ReadonlySet<string> = new Set(
  "fonttbl colortbl stylesheet listtable listoverridetable rsidtbl generator info pntext pntxta pntxtb themedata colorschememapping latentstyles datastore xmlnstbl filetbl revtbl protfnames pict shppict nonshppict objdata objalias objsect mmathpict blipuid svblob macpict emfblip pngblip jpegblip wmetafile".split(
    " ",
  ),
);
const DBCS_CHARSETS = new Set([128, 129, 130, 134, 136]);
const NON_LATIN_CHARSETS = new Set([161, 162, 163, 177, 178, 179, 180, 181, 186, 204, 238]);
/** Code pages of the character set words of the header; \ansicpg overrides them. */
const CHARSET_CODE_PAGES: ReadonlyMap<string, number> = new Map([
  ["ansi", 1252],
  ["mac", 10000],
  ["pc", 437],
  ["pca", 850],
]);

/** Words that end a stretch of text a reader sees as one: paragraphs, cells, lines and tabs. */
const UNIT_ENDS: ReadonlySet<string> = new Set(
  "par sect page column line lbr softline softpage softcol tab cell nestcell row nestrow".split(" "),
);
/** Destinations with text of their own inside a paragraph: notes, headers, comments, shapes. */
const TEXT_DESTINATIONS: ReadonlySet<string> = new Set(
  "footnote header headerl headerr headerf footer footerl footerr footerf annotation shptxt".split(" "),
);
/** Words that stand for a character: part of the run's text like an escape. */
const SYMBOL_WORDS: ReadonlyMap<string, string> = new Map([
  ["emdash", "\u2014"],
  ["endash", "\u2013"],
  ["lquote", "\u2018"],
  ["rquote", "\u2019"],
  ["ldblquote", "\u201C"],
  ["rdblquote", "\u201D"],
  ["bullet", "\u2022"],
  ["emspace", "\u2003"],
  ["enspace", "\u2002"],
  ["qmspace", "\u2005"],
]);
/** More fallback characters than any writer uses: beyond it a translation resets the count. */
const MAX_FALLBACK = 16;

const isHexByte = (s: string): boolean => /^[0-9A-Fa-f]{2}$/.test(s);
const isLetter = (c: string | undefined): boolean => c !== undefined && /[A-Za-z]/.test(c);
const isDigit = (c: string | undefined): boolean => c !== undefined && c >= "0" && c <= "9";

export function parseRtfRuns(text: string): RtfRun[] {
  const runs: RtfRun[] = [];
  const saved: { skipped: boolean; uc: number; host: number | undefined }[] = [];
  let skipped = false;
  let uc = 1;
  // The unit being read, and for a group with text of its own, the unit it interrupts.
  let unit = 0;
  let units = 1;
  let host: number | undefined;
  let atGroupStart = false;
  const charsets = new Map<number, number>();
  let currentFont = -1;
  let definingFont = -1;
  let codePage = 1252;
  let runStart = -1;
  let runText = "";
  let runUc = 1;
  let foreign = false;
  // Bytes of the code page wait here, so that a double-byte character is decoded whole.
  let bytes: number[] = [];

  const flushBytes = () => {
    if (bytes.length === 0) return;
    const decode = codePageDecoder(codePage);
    const decoded = decode?.(Uint8Array.from(bytes));
    if (decoded === undefined) foreign = true;
    runText += decoded ?? decodeLatin1(Uint8Array.from(bytes));
    bytes = [];
  };
  const endRun = (at: number) => {
    flushBytes();
    if (runStart >= 0 && runText.trim() !== "") runs.push({ start: runStart, end: at, text: runText, foreign, uc: runUc, unit });
    runStart = -1;
    runText = "";
    foreign = false;
  };
  const open = (at: number) => {
    if (runStart >= 0) return;
    runStart = at;
    runUc = uc;
  };
  const add = (at: number, chars: string) => {
    if (skipped) return;
    open(at);
    flushBytes();
    runText += chars;
  };
  const addByte = (at: number, byte: number) => {
    if (skipped) return;
    open(at);
    bytes.push(byte);
  };
  // Length of one control word with its parameter and delimiter space, from its backslash.
  const controlWordLength = (at: number): { length: number; word: string; param?: number } => {
    let j = at + 1;
    while (isLetter(text[j])) j++;
    const word = text.slice(at + 1, j).toLowerCase();
    const paramStart = j;
    if (text[j] === "-" && isDigit(text[j + 1])) j++;
    while (isDigit(text[j])) j++;
    const param = j > paramStart ? Number(text.slice(paramStart, j)) : undefined;
    if (text[j] === " ") j++;
    return { length: j - at, word, param };
  };

  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "{") {
      endRun(i);
      saved.push({ skipped, uc, host });
      host = undefined;
      atGroupStart = true;
      i++;
      continue;
    }
    if (c === "}") {
      endRun(i);
      if (host !== undefined) unit = host;
      const state = saved.pop() ?? { skipped: false, uc: 1, host: undefined };
      skipped = state.skipped;
      uc = state.uc;
      host = state.host;
      atGroupStart = false;
      i++;
      continue;
    }
    if (c === "\r" || c === "\n") {
      endRun(i);
      i++;
      continue;
    }
    if (c !== "\\") {
      if (c.charCodeAt(0) >= 0x80) addByte(i, c.charCodeAt(0));
      else add(i, c);
      i++;
      continue;
    }
    const n = text[i + 1];
    if (n === "\\" || n === "{" || n === "}") {
      add(i, n);
      atGroupStart = false;
      i += 2;
    } else if (n === "'") {
      // Only two hex digits make the escape: a brace after one digit is still a brace.
      if (!isHexByte(text.slice(i + 2, i + 4))) {
        i += 2;
        continue;
      }
      const byte = parseInt(text.slice(i + 2, i + 4), 16);
      const charset = charsets.get(currentFont);
      if (byte >= 0x80 && charset !== undefined && (DBCS_CHARSETS.has(charset) || NON_LATIN_CHARSETS.has(charset))) {
        if (!skipped) foreign = true;
        add(i, String.fromCharCode(byte));
      } else {
        addByte(i, byte);
      }
      atGroupStart = false;
      i += 4;
    } else if (n === "u" && (isDigit(text[i + 2]) || (text[i + 2] === "-" && isDigit(text[i + 3])))) {
      const start = i;
      let j = i + 2;
      if (text[j] === "-") j++;
      while (isDigit(text[j])) j++;
      const value = Number(text.slice(i + 2, j));
      if (text[j] === " ") j++;
      for (let skip = uc; skip > 0 && j < text.length; skip--) {
        if (text[j] === "{" || text[j] === "}") break;
        if (text[j] === "\\" && text[j + 1] === "'") j += isHexByte(text.slice(j + 2, j + 4)) ? 4 : 2;
        else if (text[j] === "\\" && isLetter(text[j + 1])) j += controlWordLength(j).length;
        else if (text[j] === "\\") j += 2;
        else j++;
      }
      add(start, String.fromCharCode(value < 0 ? value + 65536 : value));
      atGroupStart = false;
      i = j;
    } else if (n === "~") {
      add(i, "\u00A0");
      atGroupStart = false;
      i += 2;
    } else if (n === "_" || n === "-") {
      // A non-breaking hyphen is shown; an optional one is only a hint where a word may break.
      add(i, n === "_" ? "\u2011" : "");
      atGroupStart = false;
      i += 2;
    } else if (n === "*") {
      endRun(i);
      skipped = true;
      atGroupStart = false;
      i += 2;
    } else if (isLetter(n) && SYMBOL_WORDS.has(controlWordLength(i).word)) {
      const { length, word } = controlWordLength(i);
      add(i, SYMBOL_WORDS.get(word)!);
      atGroupStart = false;
      i += length;
    } else if (isLetter(n)) {
      endRun(i);
      const { length, word, param } = controlWordLength(i);
      if (UNIT_ENDS.has(word) && !skipped) unit = units++;
      if (atGroupStart && TEXT_DESTINATIONS.has(word) && host === undefined) {
        host = unit;
        unit = units++;
      }
      if (word === "uc" && param !== undefined) uc = Math.max(0, param);
      else if (CHARSET_CODE_PAGES.has(word) && !skipped) codePage = CHARSET_CODE_PAGES.get(word)!;
      else if (word === "ansicpg" && param !== undefined && !skipped) codePage = param;
      else if (word === "f" && param !== undefined) {
        if (skipped) definingFont = param;
        else currentFont = param;
      } else if (word === "fcharset" && param !== undefined) charsets.set(definingFont, param);
      if (atGroupStart && RTF_SKIP_DESTINATIONS.has(word)) skipped = true;
      atGroupStart = false;
      i += length;
      if (word === "bin" && param !== undefined && param > 0) i += param;
    } else {
      endRun(i);
      atGroupStart = false;
      i += 2;
    }
  }
  endRun(text.length);
  return runs;
}

/**
 * RTF text for a translation: ASCII as it is, everything else as Unicode escapes followed by
 * as many "?" as the run's fallback count asks for; with none, a space ends the number. Under
 * a count no writer uses, the escapes go in a group of their own that sets the count to 1.
 */
export function escapeRtf(text: string, uc = 1): string {
  if (uc > MAX_FALLBACK) {
    const escaped = escapeRtf(text, 1);
    return escaped.includes("\\u") ? `{\\uc1 ${escaped}}` : escaped;
  }
  const fallback = uc === 0 ? " " : "?".repeat(uc);
  let out = "";
  for (const c of text) {
    if (c === "\\" || c === "{" || c === "}") out += "\\" + c;
    else if (c === "\u00A0") out += "\\~";
    else if (c === "\u2011") out += "\\_";
    else if (c.charCodeAt(0) < 128) out += c;
    else {
      for (let k = 0; k < c.length; k++) {
        const unit = c.charCodeAt(k);
        out += `\\u${unit > 32767 ? unit - 65536 : unit}${fallback}`;
      }
    }
  }
  return out;
}

const LONE_ADDRESS = /^\s*(?:https?:\/\/|www\.|mailto:|[^\s@]+@[^\s@]+\.)\S*\s*$/i;

/**
 * The runs translated together: those of one unit, up to a run in another script, which stays
 * as it is and parts the unit's text around it.
 */
function translationUnits(runs: readonly RtfRun[]): RtfRun[][] {
  const open = new Map<number, RtfRun[]>();
  const units: RtfRun[][] = [];
  for (const run of runs) {
    if (run.foreign) {
      open.delete(run.unit);
      continue;
    }
    let unit = open.get(run.unit);
    if (!unit) {
      unit = [];
      open.set(run.unit, unit);
      units.push(unit);
    }
    unit.push(run);
  }
  return units.filter((unit) => {
    const text = unit.map((r) => r.text).join("");
    return hasLetter(text) && !LONE_ADDRESS.test(text);
  });
}

/** Translates an RTF document read one character per byte; the result is the same kind of text. */
export async function translateRtf(text: string, options: FormatOptions): Promise<string> {
  const units = translationUnits(parseRtfRuns(text));
  const translations = await translateBoundedParagraphs(
    units.map((unit) => unit.map((r) => r.text)),
    options,
  );
  const runs = units.flat().sort((a, b) => a.start - b.start);
  const written = new Map<RtfRun, string>();
  units.forEach((unit, k) => unit.forEach((run, j) => written.set(run, translations[k][j])));
  let out = "";
  let at = 0;
  for (const run of runs) {
    const translation = written.get(run)!;
    // A run that comes back as it was keeps its own bytes, escapes and code page included.
    out += text.slice(at, run.start) + (translation === run.text ? text.slice(run.start, run.end) : escapeRtf(translation, run.uc));
    at = run.end;
  }
  return out + text.slice(at);
}
