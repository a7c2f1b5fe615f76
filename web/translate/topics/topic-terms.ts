// Finding a dictionary's terms in a text, and the run glossary made of the pair's glossary
// and the terms the user forced into this text.

import type { GlossaryEntry } from "../../pipeline/index";
import { termRegex } from "../terms";
import type { TopicEntry, TopicPack } from "./topics";

// Scripts written without spaces between words: a term there is found inside a longer run.
const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Thai}\p{Script=Lao}\p{Script=Khmer}\p{Script=Myanmar}]/u;

interface LoweredTerm {
  lowered: string;
  wholeWord?: RegExp;
}

// A pack's entries are spotted after every run; their lowered terms are made once per list.
const loweredTerms = new WeakMap<readonly { term: string }[], LoweredTerm[]>();

function lowered(entries: readonly { term: string }[]): LoweredTerm[] {
  let cached = loweredTerms.get(entries);
  if (!cached) {
    cached = entries.map((e) => {
      const low = String(e.term).toLowerCase();
      return { lowered: low, wholeWord: UNSPACED.test(low) ? undefined : termRegex(low, { caseSensitive: true }) };
    });
    loweredTerms.set(entries, cached);
  }
  return cached;
}

/** The entries whose term occurs in the text, in list order. */
export function spotTerms<T extends { term: string }>(text: string, entries: readonly T[]): T[] {
  if (!text || entries.length === 0) return [];
  const low = text.toLowerCase();
  const terms = lowered(entries);
  return entries.filter((_, i) => {
    const { lowered: term, wholeWord } = terms[i];
    if (!term || !low.includes(term)) return false;
    if (!UNSPACED.test(term)) {
      if (!wholeWord) return false;
      wholeWord.lastIndex = 0;
      return wholeWord.test(low);
    }
    return true;
  });
}

const key = (term: string) => term.trim().toLowerCase();

/** The glossary, then the extra entries whose term it does not already hold. */
export function mergeTerms(glossary: readonly GlossaryEntry[], extra: readonly GlossaryEntry[]): GlossaryEntry[] {
  const held = new Set(glossary.map((e) => key(e.term)));
  return [...glossary, ...extra.filter((e) => !held.has(key(e.term)))];
}

/** The run's glossary: a glossary entry wins over a forced term, and a term not in the text is left out. */
export function glossaryWithForced(
  glossary: readonly GlossaryEntry[],
  forced: Iterable<GlossaryEntry>,
  text: string,
): GlossaryEntry[] {
  const terms = [...forced];
  if (terms.length === 0) return [...glossary];
  return mergeTerms(glossary, spotTerms(text, terms));
}

/** The pack's entries found in the text that the glossary does not already cover. */
export function topicSuggestions(text: string, pack: TopicPack | undefined, glossary: readonly GlossaryEntry[]): TopicEntry[] {
  if (!pack || !text.trim()) return [];
  const held = new Set(glossary.map((e) => key(e.term)));
  return spotTerms(text, pack.entries).filter((e) => !held.has(key(e.term)));
}
