// The plain-language warnings the guards attach to sentences. The meaning-guard texts live
// with their patterns in markers.ts.

import { logWarn } from "../engine/log";

/**
 * A warning on one sentence, shown as `text`. `kind` names the warnings a later pass withdraws
 * or keeps single once they no longer hold; the others are only shown.
 */
export interface QualityWarning {
  readonly text: string;
  readonly kind?: "stray-split" | "repetition" | "address-switch";
}

export const LOOPING_WARNING = "the first draft looped on this short text — kept the clean part, check it";
export const NEGATION_LOST_WARNING = 'the negation may have been lost — check "not / until / unless" carefully';
export const NEGATION_UNCHECKABLE_WARNING =
  'this sentence hinges on "not / until / unless" and we cannot check that in this language — read it carefully';
export const NEGATION_ADDED_WARNING = "the translation says no where the original does not — check the negation";
export const WITHIN_WARNING = 'the time condition may have flipped ("within" vs "after") — check it';
export const REPETITION_WARNING = "this sentence may repeat itself in different words — worth a trim";
export const LAST_WORD_CUT_WARNING = "the last word looks cut short — check it before you send this";
export const LABEL_NUMBERS_WARNING = "the numbers in this label do not match the original — check them";
export const WORD_LEFT_WARNING = "the original word is still in here beside the translation — keep one";
export const PLACEHOLDER_OUTPUT_WARNING =
  "this is not a translation — the translator produced placeholder tokens; try again, and if it repeats, switch this device to the slower CPU setting";
export const STRAY_SPLIT_WARNING = "the translation may have broken this sentence in two — check the stray period";

/**
 * "check the number(s) …" for the numbers `checkNumbers` found missing, or nothing. More than
 * four misses of one and the same number is a degenerate hit (a repeated figure the engine
 * wrote once); it is logged instead of shown.
 */
export function missingNumbersWarning(source: string, output: string, missing: readonly string[]): string | undefined {
  if (missing.length === 0) return undefined;
  const distinct = [...new Set(missing)];
  if (missing.length > 4 && distinct.length === 1) {
    logWarn(
      "[translate] degenerate number-guard hit — suppressed",
      missing.length,
      distinct,
      source.slice(0, 120),
      output.slice(0, 120),
    );
    return undefined;
  }
  return `check the number${missing.length > 1 ? "s" : ""} ${missing.slice(0, 4).join(", ")}`;
}

/** "the translation adds … the source does not have (…) — worth a look", or nothing. */
export function addedNumbersWarning(added: readonly string[]): string | undefined {
  if (added.length === 0) return undefined;
  const what = added.length === 1 ? "a number" : "numbers";
  return `the translation adds ${what} the source does not have (${added.slice(0, 3).join(", ")}) — worth a look`;
}

/**
 * "the translation left out …" for the terms and protected texts whose placeholders the engine
 * dropped, or nothing: without it they would vanish from the result unseen.
 */
export function lostTextsWarning(lost: readonly string[]): string | undefined {
  if (lost.length === 0) return undefined;
  const listed = lost
    .slice(0, 3)
    .map((t) => `"${t}"`)
    .join(", ");
  return lost.length === 1
    ? `the translation left out ${listed} — put it back where it belongs`
    : `the translation left out ${listed} — put them back where they belong`;
}

export function inconsistentTermsWarning(words: readonly string[]): string {
  return `${words.map((w) => `"${w}"`).join(", ")} may be translated inconsistently across sentences — check`;
}

export function recurringTermWarning(word: string): string {
  return `"${word}" recurs in this document but its translations share no common wording — check the term is rendered consistently (a glossary entry pins it)`;
}
