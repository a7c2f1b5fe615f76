// Checks on a draft that never change it: the structural tests that decide which sentences
// the judge scores, and the word-level tests behind the warnings. Lengths are UTF-16 code
// units; per-language patterns come from markers.ts.

import { entryFor, type Language } from "../language/languages";
import { INVERSION_PATTERNS, NEGATION_PATTERNS, SENSE_CRITICAL_PATTERNS, WITHIN_PATTERNS, anyPatternMatches } from "../language/markers";
import { lazyUregex, uregex } from "../language/unicode-regex";

export const STRUCTURE_MIN_RATIO = 0.45;
export const STRUCTURE_MAX_RATIO = 1.55;
export const STRUCTURE_MAX_RATIO_FROM = 25;
export const RUNAWAY_SOURCE_LIMIT = 25;
export const RUNAWAY_FACTOR = 4;
export const FOREIGN_SCRIPT_SHARE = 0.08;
export const COPY_SIMILARITY = 0.8;
export const LONG_SOURCE = 160;
export const SELF_SIMILARITY_FLOOR = 0.6;

function trigrams(text: string): Set<string> {
  const t = text.toLowerCase().replace(/\s+/g, " ");
  const out = new Set<string>();
  for (let i = 0; i + 3 <= t.length; i++) out.add(t.slice(i, i + 3));
  return out;
}

/** Shared trigrams over the geometric mean of the two counts; 0 when either text has none. */
export function trigramSimilarity(a: string, b: string): number {
  const ta = trigrams(a);
  const tb = trigrams(b);
  if (ta.size === 0 || tb.size === 0) return 0;
  let shared = 0;
  for (const g of ta) if (tb.has(g)) shared++;
  return shared / Math.sqrt(ta.size * tb.size);
}

const DECIMAL_DIGIT = /\p{Nd}/gu;
const IS_DECIMAL_DIGIT = /^\p{Nd}$/u;
const zeroOf = new Map<number, number>();

/** The value of a decimal digit of any script: its place in the run of ten it belongs to. */
function digitValue(digit: string): number {
  const cp = digit.codePointAt(0)!;
  let zero = zeroOf.get(cp);
  if (zero === undefined) {
    zero = cp;
    while (IS_DECIMAL_DIGIT.test(String.fromCodePoint(zero - 1))) zero--;
    zeroOf.set(cp, zero);
  }
  return (cp - zero) % 10;
}

/**
 * Decimal digits of every script (Arabic-Indic, Persian, Devanagari, Bengali, full-width …)
 * become ASCII digits, so numbers compare by value whatever the script.
 */
export function normalizeDigits(text: string): string {
  return text.replace(DECIMAL_DIGIT, (d) => (d >= "0" && d <= "9" ? d : String(digitValue(d))));
}

/** A short source whose draft grew many times longer: the engine looped. */
export function isRunawayOutput(source: string, output: string): boolean {
  return (
    source.length < RUNAWAY_SOURCE_LIMIT &&
    source.trim().length >= 3 &&
    output.length > RUNAWAY_FACTOR * source.length &&
    output.length > 15
  );
}

const NUMBER = uregex("\\d+(?:[.,]\\d+)*", "g");

const CJK_DIGIT = "〇一二三四五六七八九";
const CJK_ORDINAL = /第([〇一二三四五六七八九十百千]+)/gu;

/** The value of a Chinese or Japanese numeral ("二十一" is 21). */
function cjkValue(numeral: string): number {
  let total = 0;
  let current = 0;
  for (const ch of numeral) {
    const digit = CJK_DIGIT.indexOf(ch);
    if (digit >= 0) current = current * 10 + digit;
    else {
      const unit = ch === "十" ? 10 : ch === "百" ? 100 : 1000;
      total += (current || 1) * unit;
      current = 0;
    }
  }
  return total + current;
}

/**
 * Digits of every script as ASCII, and the numerals of Chinese and Japanese ordinals
 * ("第二十一条") as digits: an article number written either way is the same number.
 */
export function normalizeNumerals(text: string): string {
  return normalizeDigits(text)
    .replace(CJK_ORDINAL, (_, numeral: string) => `第${cjkValue(numeral)}`)
    .replace(persianNumbered(), (_, noun: string, word: string) => `${noun} ${PERSIAN_VALUES.get(word)}`)
    .replace(HEBREW_NUMBERED, (whole, noun: string, letters: string) => {
      const value = hebrewValue(letters);
      return value === undefined ? whole : `${noun} ${value}`;
    });
}

const HEBREW_ONES = "אבגדהוזחט";
const HEBREW_TENS = "יכלמנסעפצ";

/** Hebrew letter numerals up to 99 ("יא" is 11; 15 and 16 are written טו and טז). */
function hebrewNumeral(n: number): string | undefined {
  if (n < 1 || n > 99) return undefined;
  if (n === 15) return "טו";
  if (n === 16) return "טז";
  return (n >= 10 ? HEBREW_TENS[Math.floor(n / 10) - 1] : "") + (n % 10 ? HEBREW_ONES[(n % 10) - 1] : "");
}

const PERSIAN_ONES = ["", "یک", "دو", "سه", "چهار", "پنج", "شش", "هفت", "هشت", "نه"];
const PERSIAN_TEENS = ["ده", "یازده", "دوازده", "سیزده", "چهارده", "پانزده", "شانزده", "هفده", "هجده", "نوزده"];
const PERSIAN_TENS = ["", "", "بیست", "سی", "چهل", "پنجاه", "شصت", "هفتاد", "هشتاد", "نود"];

/** Persian ordinal words up to 99 ("اول", "دوم", "بیست و یکم"), in their usual spellings. */
function persianOrdinals(n: number): string[] {
  if (n < 1 || n > 99) return [];
  const cardinal =
    n < 10 ? PERSIAN_ONES[n] : n < 20 ? PERSIAN_TEENS[n - 10] : PERSIAN_TENS[Math.floor(n / 10)] + (n % 10 ? ` و ${PERSIAN_ONES[n % 10]}` : "");
  const forms = [cardinal, `${cardinal}م`, `${cardinal}ام`, `${cardinal}\u200cام`];
  if (n === 1) forms.push("اول", "یکم");
  if (n === 3) forms.push("سوم");
  if (n % 10 === 3 && n > 20) forms.push(`${PERSIAN_TENS[Math.floor(n / 10)]} و سوم`);
  if (n === 30) forms.push("سی‌ام", "سی ام");
  return forms;
}

const PERSIAN_VALUES = new Map<string, number>();
for (let n = 99; n >= 1; n--) for (const form of persianOrdinals(n)) PERSIAN_VALUES.set(form, n);
let persianPattern: RegExp | undefined;

/**
 * A Persian numbering noun (article, chapter, clause, part) and the ordinal after it
 * ("مادهٔ اول"): only there is a word read as a number, since "first" alone is no figure.
 */
function persianNumbered(): RegExp {
  if (!persianPattern) {
    const words = [...PERSIAN_VALUES.keys()].sort((a, b) => b.length - a.length).join("|");
    persianPattern = new RegExp(`(ماده[\\u0654\\u200c]?|مادّه|اصل|فصل|بند|بخش)\\s+(${words})(?![\\p{L}\\p{M}])`, "gu");
  }
  return persianPattern;
}

/** A Hebrew numbering noun (section, chapter) and the letter numeral after it ("סעיף יא"). */
const HEBREW_NUMBERED = /(סעיף|פרק)\s+([\u05d0-\u05ea]{1,3})[׳״'".]?(?![\p{L}\p{M}])/gu;
const HEBREW_LETTER_VALUES = new Map<string, number>([
  ...[...HEBREW_ONES].map((ch, i) => [ch, i + 1] as const),
  ...[...HEBREW_TENS].map((ch, i) => [ch, (i + 1) * 10] as const),
]);

function hebrewValue(letters: string): number | undefined {
  let total = 0;
  for (const ch of letters) {
    const v = HEBREW_LETTER_VALUES.get(ch);
    if (v === undefined) return undefined;
    total += v;
  }
  return total;
}

const NOT_LETTER_BEFORE = "(?<![\\p{L}\\p{M}])";
const NOT_LETTER_AFTER = "(?![\\p{L}\\p{M}])";

/** The number written out in a numeral of letters the output's script uses for numbering. */
function writtenInLetters(n: number, output: string): boolean {
  if (!/^\d{1,2}$/.test(String(n))) return false;
  const words = [hebrewNumeral(n), ...persianOrdinals(n)].filter((w): w is string => !!w);
  return words.some((w) => new RegExp(`${NOT_LETTER_BEFORE}${w}[׳״'"]?${NOT_LETTER_AFTER}`, "u").test(output));
}

/** The source's numbers (separators dropped) that the output lacks, repeats included. */
export function checkNumbers(source: string, output: string): { ok: boolean; missing: string[] } {
  const numbers = [...normalizeNumerals(source).matchAll(NUMBER)].map((m) => m[0].replace(/[.,]/g, ""));
  const stripped = normalizeNumerals(output).replace(/[.,\s]/g, "");
  const missing = numbers.filter((n) => !stripped.includes(n) && !writtenInLetters(Number(n), output));
  return { ok: missing.length === 0, missing };
}

const SOURCE_TOKEN = uregex("[\\d.,:]+", "g");
const TIME = uregex("\\d{1,2}:\\d{2}", "g");
const NOON = lazyUregex("noon|midday|mediod[ií]a|midi\\b|mittag|ظهر|نیم?روز|正午|полдень", "i");
const MIDNIGHT = lazyUregex("midnight|medianoche|minuit|mitternacht|نیمه[\\s\\u200c]?شب|真夜中|полночь", "i");

/** Times and long numbers the output has and the source does not. */
export function addedNumbers(source: string, output: string): string[] {
  const normSource = normalizeDigits(source);
  const tokens = new Set([...normSource.matchAll(SOURCE_TOKEN)].map((m) => m[0].replace(/[.,:\s]/g, "")));
  const added: string[] = [];
  const addedTimeDigits = new Set<string>();
  for (const m of normalizeDigits(output).matchAll(TIME)) {
    const time = m[0];
    const digits = time.replace(":", "");
    const accepted =
      tokens.has(digits) ||
      (time === "12:00" && NOON().test(source)) ||
      ((time === "00:00" || time === "24:00" || time === "0:00") && MIDNIGHT().test(source));
    if (!accepted) {
      added.push(time);
      addedTimeDigits.add(digits);
    }
  }
  for (const n of checkNumbers(output, source).missing) {
    if (!tokens.has(n) && n.length >= 4 && !addedTimeDigits.has(n)) added.push(n);
  }
  return added;
}

// Letters of the target's own script; for scripts not listed the share is not measured.
const TARGET_SCRIPT: Readonly<Record<string, RegExp>> = {
  Latn: /\p{Script_Extensions=Latin}/u,
  Arab: /\p{Script_Extensions=Arabic}/u,
  Cyrl: /\p{Script_Extensions=Cyrillic}/u,
  Thai: /\p{Script_Extensions=Thai}/u,
  Hans: /\p{Script_Extensions=Han}/u,
  Jpan: /[\p{Script_Extensions=Han}\p{Script_Extensions=Hiragana}\p{Script_Extensions=Katakana}]/u,
  Hang: /\p{Script_Extensions=Hangul}/u,
  Deva: /\p{Script_Extensions=Devanagari}/u,
  Hebr: /\p{Script_Extensions=Hebrew}/u,
};
const LATIN = TARGET_SCRIPT.Latn;
const LETTER = /\p{L}/u;

/** The share of the output's letters in neither the target's script nor Latin. */
export function foreignScriptRatio(output: string, target: Language): number {
  const own = TARGET_SCRIPT[target.script];
  if (!own) return 0;
  let letters = 0;
  let foreign = 0;
  for (const ch of output) {
    if (!LETTER.test(ch)) continue;
    letters++;
    if (!own.test(ch) && !LATIN.test(ch)) foreign++;
  }
  return letters === 0 ? 0 : foreign / letters;
}

const SENTENCE_MARK = /[.!?…؟。！？]/g;
const PLACEHOLDER_FRAGMENT = uregex("[Zz]\\s?[Xx]\\s?[Qq]");
const REPEATING_RUN = uregex("(\\p{L}{1,8}|\\d{1,8})([.\\-_/])(?:\\1\\2){2,}");
const LONG_DIGITS = uregex("\\d{15,}");

function hasRepeatedPiece(output: string): boolean {
  const pieces = output.split(/\s+/).filter((p) => p !== "");
  if (pieces.length <= 3) return false;
  const counts = new Map<string, number>();
  for (const p of pieces) {
    if (p.length < 4) continue;
    const n = (counts.get(p) ?? 0) + 1;
    if (n >= 3) return true;
    counts.set(p, n);
  }
  return false;
}

/** A draft the judge should not score: empty, off in length, numbers or script, copied, or garbled. */
export function isStructurallySuspect(source: string, output: string, target: Language): boolean {
  if (output.trim() === "") return true;
  const ratio = output.length / Math.max(source.length, 1);
  if (ratio < STRUCTURE_MIN_RATIO) return true;
  if (source.length >= STRUCTURE_MAX_RATIO_FROM && ratio > STRUCTURE_MAX_RATIO) return true;
  if (isRunawayOutput(source, output)) return true;
  if (!checkNumbers(source, output).ok) return true;
  if (foreignScriptRatio(output, target) > FOREIGN_SCRIPT_SHARE) return true;
  const sourceMarks = source.match(SENTENCE_MARK)?.length ?? 0;
  const outputMarks = output.match(SENTENCE_MARK)?.length ?? 0;
  if (sourceMarks >= 2 && outputMarks < sourceMarks - 1) return true;
  if (target.script !== "Latn" && trigramSimilarity(source, output) > COPY_SIMILARITY) return true;
  if (PLACEHOLDER_FRAGMENT.test(output)) return true;
  if (REPEATING_RUN.test(output) || LONG_DIGITS.test(output)) return true;
  if (hasRepeatedPiece(output)) return true;
  return source.length > LONG_SOURCE;
}

export function isSenseCritical(source: string): boolean {
  return anyPatternMatches(SENSE_CRITICAL_PATTERNS, source);
}

/** A negation tied to a condition (not … until), in any language of the table. */
export function hasInversion(text: string): boolean {
  return anyPatternMatches(Object.values(INVERSION_PATTERNS), text);
}

const SENTENCE_GAP = /(?<=[.!?…؟。！？])\s+/u;

/** The highest trigram similarity between two sentences of the text (or its two halves). */
export function selfSimilarity(text: string): number {
  const t = text.trim();
  if (t.length < 24) return 0;
  const pieces = t
    .split(SENTENCE_GAP)
    .map((p) => p.trim())
    .filter((p) => p.length >= 12);
  let best = 0;
  for (let i = 0; i < pieces.length; i++) {
    for (let j = i + 1; j < pieces.length; j++) best = Math.max(best, trigramSimilarity(pieces[i], pieces[j]));
  }
  if (pieces.length < 2) {
    const half = Math.floor(t.length / 2);
    best = Math.max(best, trigramSimilarity(t.slice(0, half), t.slice(half)));
  }
  return best;
}

export function isSelfDoubling(text: string): boolean {
  return selfSimilarity(text) >= SELF_SIMILARITY_FLOOR;
}

const PARAPHRASE_WORD = /[\p{L}\p{M}][\p{L}\p{M}'\u200c-]*/gu;

function halfStems(words: readonly string[]): Set<string> {
  return new Set(words.filter((w) => w.length >= 3).map((w) => w.slice(0, 4)));
}

/** The second half of the text restates the first in other words. */
export function isParaphraseRepeat(text: string): boolean {
  const words = text.toLowerCase().match(PARAPHRASE_WORD) ?? [];
  if (words.length < 8) return false;
  const half = Math.floor(words.length / 2);
  const first = halfStems(words.slice(0, half));
  const second = halfStems(words.slice(half));
  if (first.size < 3 || second.size < 3) return false;
  let shared = 0;
  for (const s of first) if (second.has(s)) shared++;
  return shared >= 0.8 * Math.min(first.size, second.size);
}

/** True when the text has a negation, and for a language without a pattern. */
export function hasNegation(text: string, code: string): boolean {
  const pattern = entryFor(NEGATION_PATTERNS, code);
  return pattern ? pattern.test(text) : true;
}

/** Whether the text has a negation, or nothing for a language without a pattern. */
export function negationPresence(text: string, code: string): boolean | undefined {
  const pattern = entryFor(NEGATION_PATTERNS, code);
  return pattern ? pattern.test(text) : undefined;
}

export function hasWithin(text: string, code: string): boolean {
  const pattern = entryFor(WITHIN_PATTERNS, code);
  return pattern ? pattern.test(text) : false;
}
