// The state behind the live term editor: terms set while a run streams, the glossary the
// pipeline asks for before each batch, and the finished sentences they can be swapped into.

import type { GlossaryEntry, SentenceResult } from "../pipeline/index";
import { countTerm, replaceTerm } from "./terms";

export interface LiveTerm {
  term: string;
  translation: string;
}

/** Finished sentences that still say the term in the source wording. */
export interface Retro {
  term: string;
  translation: string;
  count: number;
}

/** What the panel says besides its form; a key left out keeps its value when merged. */
export interface PanelMessage {
  note?: string | null;
  retro?: Retro | null;
}

export const CORRECTION_ENGINE = "your correction";

const plural = (n: number) => (n === 1 ? "" : "s");

export const liveTermNotes = {
  toCome: (translation: string, count: number) =>
    `«${translation}» will be used for the sentences still to come (about ${count}). The ones already translated keep their wording.`,
  restOfText: (translation: string) => `«${translation}» is set for the rest of this text.`,
  saved: (translation: string) =>
    `«${translation}» is saved to your glossary: every future translation of this pair uses it, and so does the rest of this text.`,
  saveFailed: (translation: string) =>
    `Could not save «${translation}» to the glossary on this device. It still applies to the rest of this text.`,
  swapped: (n: number) =>
    `Swapped the word in ${n} sentence${plural(n)} above. This was a word swap, not a re-translation — check it reads naturally.`,
  nothingToSwap: "Nothing to change in the sentences above.",
  retranslating: (translation: string) => `Translating the text again with «${translation}»…`,
  retranslateFailed: "Could not start the re-translation. The term still applies to the rest of this text.",
  retro: (retro: Retro) =>
    `${retro.count} sentence${plural(retro.count)} already translated still say «${retro.term}».`,
};

const termKey = (term: string) => term.trim().toLowerCase();

export class LiveTermState {
  private live: LiveTerm[] = [];
  // The pipeline caches compiled glossaries by list identity, so every change makes a new list.
  private combined: readonly GlossaryEntry[];
  readonly rows: (SentenceResult | undefined)[];

  constructor(
    readonly base: readonly GlossaryEntry[],
    total = 0,
  ) {
    this.combined = base;
    this.rows = new Array<SentenceResult | undefined>(Math.max(0, total)).fill(undefined);
  }

  /** Newest first, one per term. */
  get terms(): readonly LiveTerm[] {
    return this.live;
  }

  /** The base glossary itself until a term is set, then the live terms in front of it. */
  liveGlossary(): readonly GlossaryEntry[] {
    return this.combined;
  }

  observe(result: SentenceResult): void {
    if (!Number.isInteger(result.index) || result.index < 0) return;
    while (this.rows.length <= result.index) this.rows.push(undefined);
    this.rows[result.index] = result;
  }

  /** The finished sentences whose text still contains the term. */
  finishedContaining(term: string): number {
    return this.rows.filter((row) => row !== undefined && countTerm(row.text, term) > 0).length;
  }

  /** Sets a term for the sentences still to come; nothing when either side is blank. */
  setLiveTerm(term: string, translation: string): PanelMessage | undefined {
    const t = term.trim();
    const tr = translation.trim();
    if (!t || !tr) return undefined;
    const key = termKey(t);
    this.live = [{ term: t, translation: tr }, ...this.live.filter((l) => termKey(l.term) !== key)];
    this.combined = [...this.live.map((l) => ({ term: l.term, translation: l.translation })), ...this.base];
    const toCome = this.rows.filter((row) => row === undefined).length;
    const count = this.finishedContaining(t);
    return {
      note: toCome > 0 ? liveTermNotes.toCome(tr, toCome) : liveTermNotes.restOfText(tr),
      retro: count > 0 ? { term: t, translation: tr, count } : null,
    };
  }

  /** Swaps the term literally in the finished sentences; gives how many changed. */
  fixFinished(term: string, translation: string): number {
    const t = term.trim();
    const tr = translation.trim();
    if (!t || !tr) return 0;
    let count = 0;
    this.rows.forEach((row, i) => {
      if (!row) return;
      const text = replaceTerm(row.text, t, tr);
      if (text === row.text) return;
      this.rows[i] = { ...row, text, engine: CORRECTION_ENGINE, warnings: [...row.warnings] };
      count++;
    });
    return count;
  }
}
