// Whole-word, case-insensitive term matching shared by the live term editor and the topic
// dictionaries. A term is taken literally: every pattern character in it is escaped.

import { glossaryTermFits } from "../pipeline/index";

export interface TermOptions {
  /** No letter or number right before or after the match (the default). */
  wholeWord?: boolean;
  caseSensitive?: boolean;
}

export function escapeRegex(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * A global, Unicode-aware expression for the trimmed term; none for a blank term, or for one
 * longer than a glossary term may be, whose pattern the regexp engine may not compile.
 */
export function termRegex(term: string, options: TermOptions = {}): RegExp | undefined {
  const trimmed = term.trim();
  if (!trimmed || !glossaryTermFits(trimmed)) return undefined;
  const escaped = escapeRegex(trimmed);
  const pattern = options.wholeWord === false ? escaped : `(?<![\\p{L}\\p{N}])${escaped}(?![\\p{L}\\p{N}])`;
  return new RegExp(pattern, options.caseSensitive ? "gu" : "giu");
}

export function countTerm(text: string, term: string, options: TermOptions = {}): number {
  const regex = termRegex(term, options);
  if (!regex) return 0;
  let count = 0;
  for (const _ of text.matchAll(regex)) count++;
  return count;
}

/** Every match replaced by `replacement` as written: "$1" or "$&" in it stay as they are. */
export function replaceTerm(text: string, term: string, replacement: string, options: TermOptions = {}): string {
  const regex = termRegex(term, options);
  if (!regex) return text;
  return text.replace(regex, () => replacement);
}
