// Sentence segmentation: the engine translates one sentence at a time, so paragraphs are
// cut into sentences, fragments merged back into their neighbours and over-long sentences
// cut at semicolons or spaces. Lengths are UTF-16 code units.

import { entryFor } from "../language/languages";
import { uregex } from "../language/unicode-regex";

export const ABBREVIATIONS: readonly string[] = Object.freeze([
  "a.m", "p.m", "e.g", "i.e", "etc", "vs", "mr", "mrs", "ms", "dr", "prof", "st", "no",
  "fig", "al", "inc", "ltd", "co", "jr", "sr", "approx", "dept", "gov", "sec", "min",
]);

export const TITLE_ABBREVIATIONS: readonly string[] = Object.freeze([
  "mr", "mrs", "ms", "dr", "prof", "st", "jr", "sr", "fr", "rev", "hon", "sgt", "capt", "lt", "col", "gen",
]);

/** First words that continue the previous sentence; other languages use the English list. */
export const CONNECTIVES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  eng: ["it", "this", "that", "these", "those", "he", "she", "they", "but", "so", "and", "or", "also"],
  arb: ["وهذا", "وهذه", "وهو", "وهي", "ولكن", "كما", "وذلك", "بل", "ثم"],
  fas: ["این", "آن", "او", "اما", "ولی", "همچنین", "پس", "یعنی"],
  spa: ["esto", "eso", "él", "ella", "pero", "también", "así"],
  fra: ["cela", "ceci", "il", "elle", "mais", "aussi", "donc"],
});

/** The longest sentence that merging may produce. */
export const MERGE_LIMIT = 200;

export const SEMICOLON_JOINERS: Readonly<Record<string, string>> = Object.freeze({
  fas: "؛ ",
  arb: "؛ ",
  zho: "；",
  jpn: "；",
});

/**
 * A sentence end glued to the next sentence without a space ("Hello.World"). A straight quote
 * on the right opens the next sentence only when a letter or digit follows it; otherwise it
 * closes the sentence before it.
 */
export const GLUED_BOUNDARY = uregex(/(?<=[\p{Ll}\p{M}"'’”)\]][.!?…])(?=\p{Lu}|["'][\p{L}\p{N}]|[“(])/u);

export interface SentencePart {
  text: string;
  /** Cut off at a semicolon, with another part of the same sentence after it. */
  semi: boolean;
}

const ABBREVIATION_SET = new Set(ABBREVIATIONS);
const TITLE_SET = new Set(TITLE_ABBREVIATIONS);
const CONNECTIVE_SETS = Object.fromEntries(Object.entries(CONNECTIVES).map(([k, v]) => [k, new Set(v)]));

const INITIALISM = /^(?:[\p{L}]\.)*[\p{L}]$/u;
const LETTER_OR_DOT = /[\p{L}.]/u;
const SPACE = /\s/u;

/** The character (one or two code units) that ends at `end`. */
function charBefore(text: string, end: number): string {
  const code = text.charCodeAt(end - 1);
  return code >= 0xdc00 && code <= 0xdfff && end >= 2 ? text.slice(end - 2, end) : text[end - 1];
}

/**
 * The text's last word: the run of letters and full stops at its end (white space after it
 * ignored) from its first letter, lower-cased, one trailing full stop removed. Scanned from
 * the end by hand: an end-anchored pattern is tried at every position of a long run of letters.
 */
function lastWord(text: string): string | undefined {
  let end = text.length;
  while (end > 0 && SPACE.test(text[end - 1])) end--;
  let start = end;
  while (start > 0) {
    const ch = charBefore(text, start);
    if (!LETTER_OR_DOT.test(ch)) break;
    start -= ch.length;
  }
  while (start < end && text[start] === ".") start++;
  if (start >= end) return undefined;
  const word = text.slice(start, end).toLowerCase();
  return word.endsWith(".") ? word.slice(0, -1) : word;
}

export function endsWithTitle(text: string): boolean {
  const word = lastWord(text);
  return word !== undefined && TITLE_SET.has(word);
}

export function endsWithAbbreviation(text: string): boolean {
  const word = lastWord(text);
  if (word === undefined) return false;
  if (ABBREVIATION_SET.has(word)) return true;
  return INITIALISM.test(word) && word.replace(/\./g, "").length <= 3;
}

/**
 * Marks after which white space ends a sentence: the Latin, Arabic and Persian ones, and the
 * full stops of Devanagari, Bengali and Gurmukhi (danda, double danda), Urdu, Armenian,
 * Ethiopic, Burmese and Khmer.
 */
export const SENTENCE_END_MARKS = ".!?…؟؛।॥۔։።፧။។";
/** Marks that end a sentence even without white space after them. */
const CJK_END_MARKS = "。！？";
/** Closing quotes and brackets that stay with the sentence they close. */
const CLOSERS = "\"'”’»)]」』）》〉";
const CJK_CLOSERS = "」』）》〉\"”’)]";

const GLUED_ALL = uregex(GLUED_BOUNDARY, "g");
const STARTS_SENTENCE = /^["“'(¡¿A-Z\p{Lu}]/u;
const DIGIT = /\p{Nd}/u;
const LOWER = /\p{Ll}/u;
const WORD_AT = /[\p{L}\p{M}]+/uy;

/**
 * Words that follow an ordinal number's full stop ("1. Mai", "3. März", "19. Jahrhundert")
 * and begin with a capital: month names and the nouns numbered that way. Lower-case words
 * after an ordinal continue the sentence anyway.
 */
export const ORDINAL_FOLLOWERS: readonly string[] = Object.freeze([
  "januar", "jänner", "februar", "feber", "märz", "april", "mai", "juni", "juli", "august", "september",
  "oktober", "november", "dezember", "artikel", "kapitel", "absatz", "abschnitt", "teil", "jahrhundert",
  "jahrestag", "geburtstag", "mal", "klasse", "platz", "stock", "auflage", "liga", "runde", "woche",
]);
const ORDINAL_FOLLOWER_SET = new Set(ORDINAL_FOLLOWERS);

/** A full stop after a digit that an ordinal's word follows: not a sentence end. */
function isOrdinalDot(text: string, dot: number, next: number): boolean {
  if (dot === 0 || !DIGIT.test(text[dot - 1]) || next >= text.length) return false;
  if (LOWER.test(String.fromCodePoint(text.codePointAt(next)!))) return true;
  WORD_AT.lastIndex = next;
  const word = WORD_AT.exec(text)?.[0];
  return word !== undefined && ORDINAL_FOLLOWER_SET.has(word.toLowerCase());
}

interface Piece {
  text: string;
  /** The cut before this piece crossed a line feed. */
  afterLineFeed: boolean;
}

/**
 * Cuts at white space after a sentence mark and the closing quotes and brackets after it
 * (not after an ordinal's full stop), right after a run of CJK marks and closers (taking the
 * white space after it), and at every run of line feeds. One pass by hand: every step moves
 * forward, so the cut is linear in the text whatever its shape.
 */
function rawPieces(text: string): Piece[] {
  const pieces: Piece[] = [];
  let start = 0;
  let lineFeed = false;
  const push = (end: number) => {
    const chunk = text.slice(start, end);
    let from = 0;
    for (const m of GLUED_BOUNDARY.test(chunk) ? chunk.matchAll(GLUED_ALL) : []) {
      pieces.push({ text: chunk.slice(from, m.index), afterLineFeed: lineFeed });
      lineFeed = false;
      from = m.index;
    }
    pieces.push({ text: chunk.slice(from), afterLineFeed: lineFeed });
    lineFeed = false;
  };
  const spaceEnd = (from: number, wordSpace = false) => {
    let k = from;
    // Ethiopic separates words with its own mark (፡), which also follows its full stop.
    while (k < text.length && (SPACE.test(text[k]) || (wordSpace && text[k] === "፡"))) k++;
    return k;
  };
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text[i];
    if (c === "\n") {
      let j = i;
      while (j < n && text[j] === "\n") j++;
      push(i);
      lineFeed = true;
      start = j;
      i = j - 1;
    } else if (CJK_END_MARKS.includes(c)) {
      let j = i + 1;
      while (j < n && (CJK_END_MARKS.includes(text[j]) || CJK_CLOSERS.includes(text[j]))) j++;
      const k = spaceEnd(j);
      push(j);
      lineFeed = text.slice(j, k).includes("\n");
      start = k;
      i = k - 1;
    } else if (SENTENCE_END_MARKS.includes(c)) {
      let j = i + 1;
      while (j < n && CLOSERS.includes(text[j])) j++;
      const k = spaceEnd(j, true);
      if (k === j) {
        i = j - 1;
        continue;
      }
      const crossesLine = text.slice(j, k).includes("\n");
      if (!crossesLine && c === "." && j === i + 1 && isOrdinalDot(text, i, k)) {
        i = k - 1;
        continue;
      }
      push(j);
      lineFeed = crossesLine;
      start = k;
      i = k - 1;
    }
  }
  push(n);

  // Drop empty pieces, carrying a line feed they followed on to the next kept piece.
  const kept: Piece[] = [];
  let carry = false;
  for (const p of pieces) {
    const t = p.text.trim();
    if (!t) {
      carry ||= p.afterLineFeed;
      continue;
    }
    kept.push({ text: t, afterLineFeed: p.afterLineFeed || carry });
    carry = false;
  }
  return kept;
}

export function splitSentences(text: string): string[] {
  // Each sentence is kept as its pieces and joined once at the end: the abbreviation test
  // needs only the last piece (a space separates them), and re-reading a growing joined
  // sentence would make a run of abbreviations quadratic.
  const out: string[][] = [];
  for (const piece of rawPieces(text)) {
    const prev = out[out.length - 1];
    const last = prev?.[prev.length - 1];
    // A line feed always cuts; only a cut inside a line can fall after an abbreviation.
    const rejoin =
      last !== undefined &&
      !piece.afterLineFeed &&
      endsWithAbbreviation(last) &&
      (endsWithTitle(last) || !STARTS_SENTENCE.test(piece.text) || piece.text.length < 12);
    if (rejoin) prev.push(piece.text);
    else out.push([piece.text]);
  }
  return out.map((pieces) => pieces.join(" "));
}

const FINAL_MARK = /[.!?…؟。！？।॥۔։።፧။។]$/u;

function firstWord(piece: string): string {
  const space = /\s/u.exec(piece);
  const head = space ? piece.slice(0, space.index) : piece;
  return head.toLowerCase().replace(/[^\p{L}]/gu, "");
}

// A run cuts its text into sentences twice, once to lay out its slots and once to plan its
// work; the second cut of each paragraph is the first's, kept here. The paragraphs kept are
// the latest, up to this many characters in all.
const KEPT_PARAGRAPH_CHARACTERS = 1_000_000;
const keptParagraphs = new Map<string, readonly string[]>();
let keptCharacters = 0;

/** `splitSentences` of a paragraph, the same paragraph cut again taken from the last cut. */
export function splitParagraph(paragraph: string): readonly string[] {
  const kept = keptParagraphs.get(paragraph);
  if (kept) return kept;
  const sentences = Object.freeze(splitSentences(paragraph));
  if (paragraph.length > KEPT_PARAGRAPH_CHARACTERS) return sentences;
  keptParagraphs.set(paragraph, sentences);
  keptCharacters += paragraph.length;
  for (const [oldest] of keptParagraphs) {
    if (keptCharacters <= KEPT_PARAGRAPH_CHARACTERS) break;
    keptParagraphs.delete(oldest);
    keptCharacters -= oldest.length;
  }
  return sentences;
}

export function segmentParagraph(paragraph: string, source: string): string[] {
  const connectives = entryFor(CONNECTIVE_SETS, source) ?? CONNECTIVE_SETS.eng;
  const out: string[] = [];
  for (const piece of splitParagraph(paragraph)) {
    const last = out[out.length - 1];
    if (last === undefined) {
      out.push(piece);
      continue;
    }
    const connective = connectives.has(firstWord(piece));
    const short = piece.length < 18 || (connective && piece.length < 40);
    const fits = last.length + piece.length + 1 <= MERGE_LIMIT;
    const open = !FINAL_MARK.test(piece) || connective;
    if (short && fits && open) out[out.length - 1] = `${last} ${piece}`;
    else out.push(piece);
  }
  return out;
}

const SEMICOLONS = ";؛；";
export const LENGTH_LIMIT = 500;

/** Where to cut an over-long run: never between the two halves of a surrogate pair. */
function safeCut(text: string, at: number): number {
  const code = text.charCodeAt(at - 1);
  return code >= 0xd800 && code <= 0xdbff ? at - 1 : at;
}

/** The parts between semicolons followed by white space, trimmed, none empty. */
function semicolonParts(sentence: string): string[] {
  const parts: string[] = [];
  let from = 0;
  for (let i = 0; i < sentence.length - 1; i++) {
    if (SEMICOLONS.includes(sentence[i]) && SPACE.test(sentence[i + 1])) {
      parts.push(sentence.slice(from, i));
      from = i + 1;
    }
  }
  parts.push(sentence.slice(from));
  return parts.map((p) => p.trim()).filter((p) => p !== "");
}

/**
 * Cuts a run longer than the limit at the last space at or before 400 (at 400 itself when
 * there is none or it lies before 100), each part trimmed. Walks by position so a long text
 * is not copied once per part.
 */
function cutByLength(sentence: string): string[] {
  const out: string[] = [];
  const isSpace = (i: number) => SPACE.test(sentence[i]);
  let from = 0;
  let end = sentence.length;
  while (end > from && isSpace(end - 1)) end--;
  while (from < end && isSpace(from)) from++;
  while (end - from > LENGTH_LIMIT) {
    const space = sentence.lastIndexOf(" ", from + 400);
    const cut = space < from + 100 ? from + safeCut(sentence.slice(from, from + 400), 400) : space;
    const head = sentence.slice(from, cut).trim();
    if (head) out.push(head);
    from = cut;
    while (from < end && isSpace(from)) from++;
  }
  if (from < end) out.push(sentence.slice(from, end));
  return out;
}

export function splitLongSentence(sentence: string): SentencePart[] {
  if (sentence.length <= 140) return [{ text: sentence, semi: false }];

  const parts = semicolonParts(sentence);
  if (parts.length >= 2) {
    // A part still over the limit is cut by length too; only the cut at a semicolon is "semi".
    return parts.flatMap((part, i) => {
      const pieces = cutByLength(part);
      return pieces.map((text, k) => ({ text, semi: k === pieces.length - 1 && i < parts.length - 1 }));
    });
  }

  if (sentence.length <= LENGTH_LIMIT) return [{ text: sentence, semi: false }];
  return cutByLength(sentence).map((text) => ({ text, semi: false }));
}

export function semicolonJoiner(target: string): string {
  return entryFor(SEMICOLON_JOINERS, target) ?? "; ";
}
