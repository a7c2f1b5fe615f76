// Whole-text checks: source words whose translations share no wording across sentences.

import { recurringTermWarning } from "./guard-warnings";
import { languageKey } from "../language/languages";
import { runSteps } from "../turns";

export const CONSISTENCY_LANGUAGES: readonly string[] = Object.freeze([
  "eng", "fas", "arb", "spa", "fra", "deu", "rus", "tur", "vie", "hin", "por", "ita", "ind", "heb", "kor",
]);

export const CONSISTENCY_STOPWORDS: readonly string[] = Object.freeze([
  "this", "that", "these", "those", "with", "from", "your", "have", "will", "been", "were", "they", "them",
  "their", "when", "where", "which", "while", "after", "before", "until", "unless", "about", "should",
  "would", "could", "must", "shall", "than", "then", "there", "once", "only", "also", "into", "over",
  "under", "more", "less", "least", "most", "each", "every", "some", "such", "other", "because", "during",
  "within",
]);

export const RECURRING_STOPWORDS: readonly string[] = Object.freeze([
  "about", "above", "after", "again", "against", "along", "among", "around", "because", "before", "being",
  "below", "between", "cannot", "could", "doing", "during", "either", "every", "first", "further",
  "having", "itself", "never", "other", "shall", "should", "since", "still", "their", "there", "these",
  "those", "through", "under", "until", "where", "which", "while", "within", "without", "would", "yours",
  "however", "therefore", "though", "using", "based", "given", "taken", "might",
]);

export const CONSISTENCY_MAX_WORDS = 8;
export const RECURRING_MAX_WORDS = 20;
export const RECURRING_MAX_WARNINGS = 3;
export const RECURRING_COMPARED = 4;

/** A warning for one sentence of a run. */
export interface IndexedWarning {
  index: number;
  warning: string;
}

const consistencyStops = new Set(CONSISTENCY_STOPWORDS);
const recurringStops = new Set(RECURRING_STOPWORDS);
const NOT_LETTER = /[^\p{L}\p{M}]+/u;

const words = (text: string): string[] => text.toLowerCase().split(NOT_LETTER);

/**
 * Source words that recur in several sentences while the translations of those sentences
 * share no stem with the first one's; answers each sentence's flagged words.
 */
export function findInconsistentTerms(
  sentences: ReadonlyArray<{ source: string; output: string }>,
  sourceCode: string,
  targetCode: string,
): Map<number, string[]> {
  return runSteps(inconsistentTermSteps(sentences, sourceCode, targetCode));
}

/** `findInconsistentTerms` a sentence at a time: it pauses after each one it reads. */
export function* inconsistentTermSteps(
  sentences: ReadonlyArray<{ source: string; output: string }>,
  _sourceCode: string,
  targetCode: string,
): Generator<void, Map<number, string[]>> {
  const flagged = new Map<number, string[]>();
  if (!CONSISTENCY_LANGUAGES.includes(languageKey(targetCode)) || sentences.length < 2) return flagged;

  const occurrences = new Map<string, number[]>();
  const stems: Set<string>[] = [];
  for (let i = 0; i < sentences.length; i++) {
    const { source, output } = sentences[i];
    for (const w of words(source)) {
      if (w.length < 4 || consistencyStops.has(w)) continue;
      const list = occurrences.get(w) ?? [];
      if (list[list.length - 1] !== i) list.push(i);
      occurrences.set(w, list);
    }
    stems.push(new Set(words(output ?? "").filter((w) => w.length >= 3).map((w) => w.slice(0, 4))));
    yield;
  }

  const recurring = [...occurrences].filter(([, list]) => list.length >= 2).slice(0, CONSISTENCY_MAX_WORDS);
  for (const [word, list] of recurring) {
    const [first, ...others] = list;
    const kept = [...stems[first]].some((stem) => others.every((i) => stems[i].has(stem)));
    if (kept) continue;
    for (const i of list) flagged.set(i, [...(flagged.get(i) ?? []), word]);
  }
  return flagged;
}

const RECURRING_WORD = /[a-z][a-z'-]{4,}/g;
const TRANSLATION_WORD = /[\p{L}\p{M}][\p{L}\p{M}'\u200c-]{3,}/gu;

const prefixes = (text: string): Set<string> =>
  new Set((text.toLowerCase().match(TRANSLATION_WORD) ?? []).map((w) => w.slice(0, 4)));

/**
 * Frequent source words whose translations share no four-letter beginning in the first
 * sentences they occur in; the warning goes to the last sentence with the word.
 */
export function recurringTermWarnings(sentences: ReadonlyArray<{ source: string; text: string }>): IndexedWarning[] {
  return runSteps(recurringTermSteps(sentences));
}

/** `recurringTermWarnings` a sentence at a time: it pauses after each one it reads. */
export function* recurringTermSteps(
  sentences: ReadonlyArray<{ source: string; text: string }>,
): Generator<void, IndexedWarning[]> {
  if (sentences.length < 2) return [];
  const occurrences = new Map<string, number[]>();
  for (let i = 0; i < sentences.length; i++) {
    const { source, text } = sentences[i];
    if (!text || text.trim() === "") continue;
    for (const w of new Set(source.toLowerCase().match(RECURRING_WORD) ?? [])) {
      if (recurringStops.has(w)) continue;
      const list = occurrences.get(w) ?? [];
      list.push(i);
      occurrences.set(w, list);
    }
    yield;
  }
  const candidates = [...occurrences]
    .filter(([, list]) => list.length >= 2)
    .sort((a, b) => b[1].length - a[1].length)
    .slice(0, RECURRING_MAX_WORDS);

  const warnings: IndexedWarning[] = [];
  for (const [word, list] of candidates) {
    if (warnings.length >= RECURRING_MAX_WARNINGS) break;
    let common: Set<string> | undefined;
    for (const i of list.slice(0, RECURRING_COMPARED)) {
      const own = prefixes(sentences[i].text);
      common = common ? new Set([...common].filter((p) => own.has(p))) : own;
      if (common.size === 0) {
        warnings.push({ index: list[list.length - 1], warning: recurringTermWarning(word) });
        break;
      }
    }
  }
  return warnings;
}
