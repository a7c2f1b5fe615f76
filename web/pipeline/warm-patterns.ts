// A table pattern costs most on its first uses: it is compiled when first read, and the regexp
// engine compiles it again on its first matches, once for byte strings and once for wider ones,
// first to bytecode and then to machine code. Unicode and case-insensitive patterns take up to
// tens of milliseconds each that way, so the first sentence of a run, which reads dozens of
// them, would hold the page for a long task. A run warms the patterns its languages use ahead,
// one compile a step, so that its slices give the page a turn between them.

import { entryFor } from "./language/languages";
import { matchOnce } from "./language/unicode-regex";
import {
  IMPLIED_NEGATION_PATTERNS,
  INVERSION_PATTERNS,
  MEANING_GUARDS,
  NEGATION_PATTERNS,
  NEGATIVE_WORD_PATTERNS,
  NON_OBLIGATION_PATTERNS,
  NOT_A_NEGATION,
  OBLIGATION_FUTURES,
  PROHIBITION_PATTERNS,
  SENSE_CRITICAL_PATTERNS,
  WITHIN_PATTERNS,
} from "./language/markers";
import { normalizeNumerals } from "./guards/guards";
import { CONTEXT_FIXES, ORTHOGRAPHY_FIXES } from "./repairs/fixes";
import { REGISTER_PATTERNS } from "./repairs/register";
import { cutRepeatedTail } from "./repairs/repairs";
import { NEGATION_REWRITES } from "./text/preedits";
import { PROTECTED_TOKENS } from "./text/shield";

/** Reads one pattern; reading a table's entry compiles it the first time. */
type PatternRead = () => RegExp | undefined;

/** The patterns to warm and the subjects each is matched on. */
interface Warm {
  reads: PatternRead[];
  subjects: readonly string[];
}

// The regexp engine compiles a pattern to bytecode first and to machine code on a later match,
// except for a long subject, which brings the machine code at once: one compile, not two. The
// subjects are blanks, which no table pattern backtracks over. The source's sentences are as
// wide as its text; a draft may be either.
const BLANKS = " ".repeat(1000);
const NARROW = [BLANKS];
const EITHER = [BLANKS, `${BLANKS}\u3000`];

// Checks of every sentence whose patterns are made inside them, built on first use or written
// in place; run over a subject they compile those patterns for its width.
const SENTENCE_CHECKS: readonly ((text: string) => unknown)[] = [normalizeNumerals, cutRepeatedTail];

function* warm(parts: readonly Warm[], checks: readonly ((text: string) => unknown)[] = []): Generator<void> {
  for (const check of checks) {
    for (const subject of EITHER) {
      check(subject);
      yield;
    }
  }
  for (const { reads, subjects } of parts) {
    for (const read of reads) {
      const pattern = read();
      yield;
      if (!pattern) continue;
      for (const subject of subjects) {
        matchOnce(pattern, subject);
        yield;
      }
    }
  }
}

const inTable =
  (table: Readonly<Record<string, RegExp>>, code: string): PatternRead =>
  () =>
    entryFor(table, code);

const allOf = (table: Readonly<Record<string, RegExp>>): PatternRead[] =>
  Object.keys(table).map((key) => () => table[key]);

/**
 * A read of each entry of a list by its index, read only when called: map would hand each
 * entry to its callback, so a list that compiles its entries when read would compile them all
 * at once, in one long task.
 */
export const listed = (list: readonly RegExp[]): PatternRead[] => Array.from({ length: list.length }, (_, i) => () => list[i]);

/** The per-language tables of the checks, each read for the source and for the translation. */
const CHECK_TABLES: readonly Readonly<Record<string, RegExp>>[] = [
  NEGATION_PATTERNS,
  NOT_A_NEGATION,
  IMPLIED_NEGATION_PATTERNS,
  NEGATIVE_WORD_PATTERNS,
  PROHIBITION_PATTERNS,
  NON_OBLIGATION_PATTERNS,
  WITHIN_PATTERNS,
  OBLIGATION_FUTURES,
  ...MEANING_GUARDS.map((guard) => guard.patterns),
];

/** The patterns a sentence meets before it goes to the engine: the negation pre-edit and the shield. */
function preEditReads(source: string): PatternRead[] {
  const rewrites = entryFor(NEGATION_REWRITES, source) ?? [];
  return [...allOf(INVERSION_PATTERNS), ...rewrites.map((r) => () => r.pattern), PROTECTED_TOKENS];
}

/** The patterns the checks read of the source sentence. */
function sourceCheckReads(source: string): PatternRead[] {
  return [...listed(SENSE_CRITICAL_PATTERNS), ...CHECK_TABLES.map((table) => inTable(table, source))];
}

/** The patterns the checks and fixes read of the translation. */
function targetCheckReads(target: string): PatternRead[] {
  const reads = CHECK_TABLES.map((table) => inTable(table, target));
  for (const fix of entryFor(ORTHOGRAPHY_FIXES, target) ?? []) reads.push(() => fix.pattern);
  // A context fix's cue is read in the source sentence.
  for (const fix of entryFor(CONTEXT_FIXES, target) ?? []) reads.push(() => fix.cue, () => fix.pattern);
  const register = entryFor(REGISTER_PATTERNS, target);
  if (register) reads.push(...listed(register.informal), ...listed(register.formal));
  return reads;
}

export interface PatternWarmUp {
  /** Before the first sentence's pre-edits. */
  preEdits: Generator<void>;
  /** Before the first draft is checked; it may run while the engine drafts. */
  checks: Generator<void>;
}

/**
 * Warms the patterns a run from `source` to `target` reads, a compile a step; `text` is the
 * run's text, whose width its sentences share.
 */
export function patternWarmUp(source: string, target: string, text: string): PatternWarmUp {
  const sourceSubjects = /[^\u0000-\u00ff]/.test(text) ? EITHER : NARROW;
  return {
    preEdits: warm([{ reads: preEditReads(source), subjects: sourceSubjects }]),
    checks: warm(
      [
        { reads: sourceCheckReads(source), subjects: sourceSubjects },
        { reads: targetCheckReads(target), subjects: EITHER },
      ],
      SENTENCE_CHECKS,
    ),
  };
}
