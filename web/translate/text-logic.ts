// Text decisions of the Translate tab that need no page.

import { runSteps, splitParagraph } from "../pipeline/index";

const RTL_LETTER = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/u;
const STRONG_LETTER = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFFA-Za-z\u00C0-\u024F\u0400-\u04FF]/u;

/** Right to left when the first Hebrew, Arabic, Latin or Cyrillic letter is Hebrew or Arabic. */
export function textDirection(text: string): "rtl" | "ltr" {
  const first = STRONG_LETTER.exec(text);
  return first && RTL_LETTER.test(first[0]) ? "rtl" : "ltr";
}

export interface SplitText {
  sentences: string[];
  /** Indexes of the sentences that end a paragraph (the last one excepted). */
  paragraphEnds: Set<number>;
}

/**
 * The sentences of a text, remembering where its paragraphs end, so that a result drawn
 * sentence by sentence can keep its blank lines. The sentences are those of `splitSentences`
 * over the whole text: a blank line always ends a sentence there too.
 */
export function splitKeepingParagraphs(text: string): SplitText {
  return runSteps(paragraphSplitSteps(text));
}

/** `splitKeepingParagraphs` a paragraph at a time: it pauses after each one. */
export function* paragraphSplitSteps(text: string): Generator<void, SplitText> {
  const sentences: string[] = [];
  const paragraphEnds = new Set<number>();
  for (const paragraph of text.trim().split(/\n{2,}/)) {
    const pieces = splitParagraph(paragraph);
    yield;
    if (pieces.length === 0) continue;
    if (sentences.length > 0) paragraphEnds.add(sentences.length - 1);
    sentences.push(...pieces);
  }
  return { sentences, paragraphEnds };
}

/** The separator after slot `index`: a blank line at a paragraph's end, else one space. */
export function paragraphSeparator(split: SplitText): (index: number) => string {
  return (index) => (split.paragraphEnds.has(index) ? "\n\n" : " ");
}

export function runChipText(wallMs: number, tier: string): string {
  return `on-device · ${(wallMs / 1000).toFixed(1)}s · ${tier}`;
}
