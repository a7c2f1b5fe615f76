// Form of address across a text: a sentence that says "du" among sentences that say "Sie"
// takes a candidate in the majority's register, or is marked.

import { entryFor, languageKey } from "../language/languages";
import { lazyPatternList, uregex } from "../language/unicode-regex";
import type { QualityWarning } from "../guards/guard-warnings";

export type Register = "informal" | "formal";

interface RegisterPatterns {
  readonly informal: readonly RegExp[];
  readonly formal: readonly RegExp[];
}

/** Whole words: not preceded or followed by a letter or mark. */
const wholeWords = (...words: string[]): string => `(?<![\\p{L}\\p{M}])(?:${words.join("|")})(?![\\p{L}\\p{M}])`;

const patterns = (informal: Array<RegExp | string>, formal: Array<RegExp | string>): RegisterPatterns =>
  Object.freeze({ informal: lazyPatternList(informal), formal: lazyPatternList(formal) });

export const REGISTER_PATTERNS: Readonly<Record<string, RegisterPatterns>> = Object.freeze({
  deu: patterns(
    [/\b[Dd]u\b/, /\b[Dd]ich\b/, /\b[Dd]ir\b/, /\b[Dd]ein\w*\b/],
    // "Sie" and "Ihnen" count only inside a sentence, where they cannot be "she" or "they" capitalised.
    [/(?<=[^.!?…]\s)Sie\b/, /(?<=[^.!?…]\s)Ihnen\b/],
  ),
  fra: patterns([/\b[Tt]u\b/, /\b[Tt]oi\b/, /\b[Tt]es\b/], [/\b[Vv]ous\b/]),
  spa: patterns(
    [
      /\b[Tt]ú\b/,
      /\bcontigo\b/,
      /\b[Tt]us?\b(?=\s)/,
      /\b(?:tienes|puedes|quieres|necesitas|debes|sabes|ponte|llámanos|escríbenos|visítanos)\b/i,
    ],
    [/\b[Uu]sted(?:es)?\b/, /\b(?:póngase|llámenos|escríbanos|visítenos)\b/i],
  ),
  ita: patterns([/\b[Tt]u\b/, /\b[Tt]e\b/], [/(?<=[^.!?…]\s)Lei\b/]),
  rus: patterns([wholeWords("Ты", "ты", "Тебя", "тебя", "Тебе", "тебе")], [wholeWords("Вы", "вы", "Вас", "вас", "Вам", "вам")]),
  tur: patterns(
    [/\b[Ss]en\b/, /\b[Ss]ana\b/, /\b[Ss]eni\b/, /\b[Ss]enin\b/],
    [/\b[Ss]iz\b/, /\b[Ss]ize\b/, /\b[Ss]izi\b/, /\b[Ss]izin\b/],
  ),
  fas: patterns([wholeWords("تو را", "به تو", "توی")], [wholeWords("شما")]),
});

/** English second-person words: a source that addresses the reader. */
export const YOU_PATTERNS: RegExp = uregex("\\b(?:you|your|yours|yourself|yourselves)\\b", "i");

export const INFORMAL_SWITCH_WARNING = "this sentence switches to the informal address — the rest of the text is formal";
export const FORMAL_SWITCH_WARNING = "this sentence switches to the formal address — the rest of the text is informal";

/** One sentence as `harmonizeRegister` sees it; changed in place. */
export interface RegisterItem {
  text: string;
  source: string;
  candidates?: string[];
  warnings: QualityWarning[];
  locked?: boolean;
}

export function classifyRegister(text: string, target: string): Register | undefined {
  const table = entryFor(REGISTER_PATTERNS, target);
  if (!table) return undefined;
  const informal = table.informal.some((p) => p.test(text));
  const formal = table.formal.some((p) => p.test(text));
  if (informal && !formal) return "informal";
  if (formal && !informal) return "formal";
  return undefined;
}

/**
 * The item's register by its text; a translation without pronouns of an English source that
 * addresses the reader counts as formal, the engine's default.
 */
export function sentenceRegister(item: RegisterItem, target: string, source: string): Register | undefined {
  const own = classifyRegister(item.text, target);
  if (own) return own;
  if (entryFor(REGISTER_PATTERNS, target) && languageKey(source) === "eng" && YOU_PATTERNS.test(item.source)) {
    return "formal";
  }
  return undefined;
}

/**
 * Brings minority-register sentences over to the majority, through a candidate or a warning.
 * `known` holds each item's register when the caller has worked them out already (undefined
 * for a locked item).
 */
export function harmonizeRegister(
  items: RegisterItem[],
  target: string,
  source: string,
  known?: readonly (Register | undefined)[],
): { majority: Register | undefined; changed: number[]; warned: number[] } {
  const changed: number[] = [];
  const warned: number[] = [];
  if (items.length < 2) return { majority: undefined, changed, warned };
  const registers = known ?? items.map((item) => (item.locked ? undefined : sentenceRegister(item, target, source)));
  const formal = registers.filter((r) => r === "formal").length;
  const informal = registers.filter((r) => r === "informal").length;
  if (formal === 0 || informal === 0 || formal === informal) return { majority: undefined, changed, warned };
  const majority: Register = formal > informal ? "formal" : "informal";
  const warning = majority === "formal" ? INFORMAL_SWITCH_WARNING : FORMAL_SWITCH_WARNING;

  items.forEach((item, i) => {
    if (registers[i] === undefined || registers[i] === majority) return;
    const candidates = item.candidates ?? [];
    const pick = candidates.findIndex((c) => classifyRegister(c, target) === majority);
    if (pick >= 0) {
      const chosen = candidates[pick];
      item.candidates = [item.text, ...candidates.filter((_, j) => j !== pick)];
      item.text = chosen;
      changed.push(i);
    } else {
      if (!item.warnings.some((w) => w.kind === "address-switch")) {
        item.warnings.push({ text: warning, kind: "address-switch" });
      }
      warned.push(i);
    }
  });
  return { majority, changed, warned };
}
