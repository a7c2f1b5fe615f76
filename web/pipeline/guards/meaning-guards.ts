// Per-sentence warnings on the final text: meaning markers the translation lost, a cut last
// word, label numbers that changed, a source word left beside its translation, placeholder
// output and a sentence broken in two.

import {
  LABEL_NUMBERS_WARNING,
  NEGATION_ADDED_WARNING,
  NEGATION_LOST_WARNING,
  NEGATION_UNCHECKABLE_WARNING,
  LAST_WORD_CUT_WARNING,
  PLACEHOLDER_OUTPUT_WARNING,
  type QualityWarning,
  STRAY_SPLIT_WARNING,
  WORD_LEFT_WARNING,
} from "./guard-warnings";
import { checkNumbers, hasNegation, negationPresence, normalizeDigits, normalizeNumerals } from "./guards";
import { entryFor } from "../language/languages";
import {
  IMPLIED_NEGATION_PATTERNS,
  MEANING_GUARDS,
  NEGATIVE_WORD_PATTERNS,
  NON_OBLIGATION_PATTERNS,
  NOT_A_NEGATION,
  OBLIGATION_FUTURES,
  PROHIBITION_PATTERNS,
} from "../language/markers";
import { splitSentences } from "../text/segment";
import { uregex } from "../language/unicode-regex";

export const LABEL_MAX_LENGTH = 28;
export const LABEL_MAX_TOKENS = 5;
export const LAST_WORD_MIN = 4;
export const STRAY_PIECE_LIMIT = 20;

const LETTER_MARK_RUN = /[\p{L}\p{M}]+/gu;
const MARKS = /\p{M}/gu;
const TOKEN = /[\p{L}\p{N}]+/gu;

/** Lower-cased runs of letters and marks, with the marks removed. */
function lastWordCutWords(text: string): string[] {
  return (text.toLowerCase().match(LETTER_MARK_RUN) ?? []).map((w) => w.replace(MARKS, "")).filter((w) => w !== "");
}

/** The output's last word is the beginning of a longer word it used before: cut off mid-word. */
export function isLastWordCut(source: string, output: string): boolean {
  const out = lastWordCutWords(output);
  if (out.length < 2) return false;
  const last = out[out.length - 1];
  if (last.length < LAST_WORD_MIN) return false;
  const src = lastWordCutWords(source);
  if (src.length >= 2) {
    const srcLast = src[src.length - 1];
    // The source itself ends on the stem of an earlier word: the output only follows it.
    if (srcLast.length >= LAST_WORD_MIN && src.slice(0, -1).some((w) => w !== srcLast && w.startsWith(srcLast))) {
      return false;
    }
  }
  return out.slice(0, -1).some((w) => w.length >= last.length + 2 && w.startsWith(last));
}

const digitRuns = (text: string): string => (normalizeNumerals(text).match(/\d+/g) ?? []).sort().join(",");

/** A short label with numbers whose translation carries other digit runs. */
export function labelNumbersDiffer(source: string, output: string): boolean {
  const s = source.trim();
  if (!/\d/.test(normalizeDigits(s)) || /[.!?]$/.test(s) || s.length > LABEL_MAX_LENGTH) return false;
  const tokens = s.match(TOKEN)?.length ?? 0;
  if (tokens < 1 || tokens > LABEL_MAX_TOKENS) return false;
  // An output without digits wrote its numbers in letters (Hebrew, Persian ordinals); the
  // number check has already found each of them there.
  const outputRuns = digitRuns(output);
  return outputRuns !== "" && digitRuns(s) !== outputRuns;
}

const fold = (word: string): string =>
  word
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");

const WORD_SUFFIXES = ["", "d", "ed", "s", "es", "ing"];

/** A one-word source whose word is still in the output beside other words. */
export function isOriginalWordLeft(source: string, output: string): boolean {
  const sourceTokens = source.trim().match(TOKEN) ?? [];
  const outputTokens = output.match(TOKEN) ?? [];
  if (sourceTokens.length !== 1 || outputTokens.length < 2) return false;
  const word = fold(sourceTokens[0]);
  if (word.length < 3) return false;
  const isWord = (t: string) => {
    const f = fold(t);
    return WORD_SUFFIXES.some((suffix) => f === word + suffix);
  };
  return outputTokens.some(isWord) && outputTokens.some((t) => !isWord(t));
}

const LEADING_TAG = uregex("^\\s*<2[a-z_]{2,12}>", "i");
const TAG_RUN = uregex("(?:<2[a-z_]{2,12}>\\s*){3,}", "i");
const UNK_RUN = uregex("(?:<unk>\\s*){3,}", "i");

/** Model control tokens instead of a translation. */
export function isPlaceholderOutput(output: string): boolean {
  if (output === "") return false;
  return LEADING_TAG.test(output) || TAG_RUN.test(output) || UNK_RUN.test(output);
}

/** Warnings of the meaning guards, then of the last-word, label, word-left and placeholder checks. */
export function meaningGuardWarnings(source: string, sourceCode: string, output: string, targetCode: string): string[] {
  const warnings: string[] = [];
  for (const guard of MEANING_GUARDS) {
    const sourcePattern = entryFor(guard.patterns, sourceCode);
    const targetPattern = entryFor(guard.patterns, targetCode);
    if (!sourcePattern || !targetPattern) continue;
    if (!sourcePattern.test(source) || targetPattern.test(output)) continue;
    if (guard.name === "obligation" && entryFor(OBLIGATION_FUTURES, targetCode)?.test(output)) continue;
    // "not … any" in both texts carries the universal without its own word, and a negated
    // modal is one prohibition whichever modal carries it ("shall not", "may not", a plain
    // negative in law); the negation guard watches the negation itself.
    const negatedModal = guard.name === "universal" || guard.name === "obligation" || guard.name === "permission";
    if (negatedModal && hasNegation(source, sourceCode) && hasNegation(output, targetCode)) continue;
    warnings.push(guard.warning);
  }
  if (isLastWordCut(source, output)) warnings.push(LAST_WORD_CUT_WARNING);
  if (checkNumbers(source, output).ok && labelNumbersDiffer(source, output)) warnings.push(LABEL_NUMBERS_WARNING);
  if (isOriginalWordLeft(source, output)) warnings.push(WORD_LEFT_WARNING);
  if (isPlaceholderOutput(output)) warnings.push(PLACEHOLDER_OUTPUT_WARNING);
  return warnings;
}

const STRAY_FINAL = /[.!?…؟۔。！？]+\s*$/u;

/** A one-sentence source translated as several sentences, one of them a short stray piece. */
export function straySplitWarnings(source: string, output: string): QualityWarning[] {
  if (splitSentences(source).length !== 1) return [];
  const pieces = splitSentences(output);
  if (pieces.length < 2) return [];
  const stray = pieces.some((p) => p.replace(STRAY_FINAL, "").trim().length < STRAY_PIECE_LIMIT);
  return stray ? [{ text: STRAY_SPLIT_WARNING, kind: "stray-split" }] : [];
}

/** Whether the text says no, leaving out the forms that only look like a negation. */
function saysNo(text: string, code: string): boolean | undefined {
  const lookalikes = entryFor(NOT_A_NEGATION, code);
  return negationPresence(lookalikes ? text.replace(lookalikes, " ") : text, code);
}

/** The text has a word that carries a negation of its own ("until", "unless", "except"). */
const impliesNegation = (text: string, code: string): boolean => !!entryFor(IMPLIED_NEGATION_PATTERNS, code)?.test(text);

/**
 * Negation warnings of one sentence. A sentence whose source ties a negation to a condition
 * (an inversion) must keep a negation, and says so where the target has no pattern. Every
 * other sentence is compared both ways where both languages have a pattern: a negation the
 * translation lost, or one it added, unless the other side has a word that carries the
 * negation in itself ("until", "unless"), or the source a word that is a negation elsewhere
 * ("innocent"). A prohibition ("must not") rendered as a
 * lifted obligation ("does not have to") keeps its negation word but loses its sense.
 */
export function negationWarnings(
  source: string,
  sourceCode: string,
  output: string,
  targetCode: string,
  inversion: boolean,
): string[] {
  if (inversion) {
    const inOutput = negationPresence(output, targetCode);
    if (inOutput === false) return [NEGATION_LOST_WARNING];
    return inOutput === undefined ? [NEGATION_UNCHECKABLE_WARNING] : [];
  }
  // Look-alikes never count as the negation to keep (in the source) or as one added (in the
  // translation); any real negation form keeps or adds one.
  const inSource = negationPresence(source, sourceCode);
  const inOutput = negationPresence(output, targetCode);
  if (inSource === undefined || inOutput === undefined) return [];
  if (!inOutput && saysNo(source, sourceCode) && !impliesNegation(output, targetCode)) return [NEGATION_LOST_WARNING];
  const negativeWord = !!entryFor(NEGATIVE_WORD_PATTERNS, sourceCode)?.test(source);
  if (!inSource && saysNo(output, targetCode) && !impliesNegation(source, sourceCode) && !negativeWord) {
    return [NEGATION_ADDED_WARNING];
  }
  const prohibition = entryFor(PROHIBITION_PATTERNS, sourceCode);
  const lifted = entryFor(NON_OBLIGATION_PATTERNS, targetCode);
  if (prohibition?.test(source) && lifted?.test(output)) return [NEGATION_LOST_WARNING];
  return [];
}
