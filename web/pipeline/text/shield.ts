// Glossary terms and protected tokens (addresses, codes, identifiers, inline code) are
// swapped for placeholders the engine passes through, then put back after translation.

import { logWarn } from "../engine/log";
import { glossaryTermFits, type GlossaryEntry } from "../stores/glossary-store";
import { lazyUregex, matchOnce, uregex } from "../language/unicode-regex";

export interface ShieldResult {
  /** The text sent to the engine. */
  masked: string;
  /** What each placeholder stands for, indexed by its number. */
  entities: string[];
}

export interface CompiledTerm {
  pattern: RegExp;
  translation: string;
}

// A name in a POSIX path; the last name does not end with a dot, so a full stop after the path
// stays the sentence's.
const POSIX_NAME = "[\\p{L}\\p{N}_.~+%@=-]";
const POSIX_LAST = "[\\p{L}\\p{N}_~+%@=-]";
// A Windows name holds none of \ / : * ? " < > | and may hold single spaces ("Program Files").
const WINDOWS_NAME = '[^\\s\\\\/:*?"<>|]';
const WINDOWS_LAST = '[^\\s\\\\/:*?"<>|.,;!)\\]}\'’”]';
const posixTail = `(?:${POSIX_NAME}*${POSIX_LAST})?`;
const windowsTail = `(?:${WINDOWS_NAME}*${WINDOWS_LAST})?`;

/** Spans never sent for translation; the alternatives are tried in this order at each position. */
export const PROTECTED_TOKENS: () => RegExp = lazyUregex(
  [
    // An address of any scheme (http, ftp, git, file…), its scheme starting a word.
    "(?<![A-Za-z0-9+.-])[A-Za-z][A-Za-z0-9+.-]*:\\/\\/\\S+",
    "www\\.\\S+",
    // A path from the root of two names or more, or from the home folder; a slash inside a
    // word or a number (and/or, km/h, 12/05, 1/2) starts none.
    `(?<![\\p{L}\\p{N}_/\\\\.:~-])(?:\\/(?:${POSIX_NAME}+\\/)+|~\\/(?:${POSIX_NAME}+\\/)*)${posixTail}`,
    // A path from a drive (C:\Program Files\…, C:/Users/…) or a network share (\\server\share).
    `(?<![\\p{L}\\p{N}_])[A-Za-z]:[\\\\/](?![\\\\/])(?:${WINDOWS_NAME}+(?: ${WINDOWS_NAME}+)*[\\\\/])*${windowsTail}`,
    `(?<!\\S)\\\\\\\\${WINDOWS_NAME}+(?:\\\\${WINDOWS_NAME}+)+`,
    "\\S+@\\S+\\.\\S+",
    "\\b[A-Z]{2,}[0-9]*\\b",
    "\\b[A-Z][a-z]+[A-Z][A-Za-z]*\\b",
    "`[^`]+`",
  ].join("|"),
  "g",
);

export const TERM_BOUNDARY_SCRIPTS = [
  "Latin",
  "Cyrillic",
  "Greek",
  "Arabic",
  "Hebrew",
  "Hangul",
  "Devanagari",
  "Armenian",
  "Georgian",
  "Ethiopic",
] as const;

export type TermBoundaryScript = (typeof TERM_BOUNDARY_SCRIPTS)[number] | "Han";

const SCRIPT_LETTER = new Map<string, RegExp>(
  TERM_BOUNDARY_SCRIPTS.map((s) => [s, new RegExp(`(?=\\p{L})\\p{Script=${s}}`, "u")]),
);
const HAN = /\p{Script=Han}/u;
const KANA = /[\p{Script=Hiragana}\p{Script=Katakana}]/u;

const placeholder = (n: number): string => `ZXQTERM${n}ZXQ`;
/** Placeholders already present in a text, cut out before a term is matched. */
const PLACEHOLDER_SPLIT = /(ZXQTERM\d+ZXQ)/;

/** The script whose letters may not touch a term, or nothing when the term matches anywhere. */
export function termBoundaryScript(term: string): TermBoundaryScript | undefined {
  for (const script of TERM_BOUNDARY_SCRIPTS) {
    if (SCRIPT_LETTER.get(script)!.test(term)) return script;
  }
  if (HAN.test(term) && !KANA.test(term)) return "Han";
  return undefined;
}

const escapeRegExp = (text: string): string => text.replace(/[\\^$.*+?()[\]{}|/]/g, "\\$&");

const compiledCache = new WeakMap<readonly GlossaryEntry[], CompiledTerm[]>();

/** The term's pattern, compiled now; none when the regexp engine refuses it. */
function termPattern(term: string, caseSensitive: boolean): RegExp | undefined {
  const body = escapeRegExp(term);
  const script = termBoundaryScript(term);
  const source = script ? `(?<![\\p{Script=${script}}\\p{N}])${body}(?![\\p{Script=${script}}\\p{N}])` : body;
  try {
    const pattern = new RegExp(source, caseSensitive ? "gu" : "giu");
    // Engines compile on first use, and that is where a pattern too large for them fails.
    matchOnce(pattern, "");
    return pattern;
  } catch (error) {
    logWarn(`[glossary] term skipped, its pattern does not compile: "${term.slice(0, 40)}…"`, error);
    return undefined;
  }
}

/**
 * Patterns for a glossary list, longest term first. Entries with a blank or non-text term or
 * a non-text translation (synced or imported data) are skipped, and so are terms longer than
 * the Glossary tab accepts or whose pattern does not compile, so that no stored entry can fail
 * a run. Cached per list object.
 */
export function compileGlossary(list: readonly GlossaryEntry[]): CompiledTerm[] {
  const cached = compiledCache.get(list);
  if (cached) return cached;
  const usable = list.filter(
    (e): e is GlossaryEntry =>
      e != null &&
      typeof e.term === "string" &&
      e.term.trim() !== "" &&
      glossaryTermFits(e.term) &&
      typeof e.translation === "string",
  );
  // Array.prototype.sort is stable, so equal lengths keep their list order.
  const ordered = [...usable].sort((a, b) => b.term.length - a.term.length);
  const compiled: CompiledTerm[] = [];
  for (const entry of ordered) {
    const pattern = termPattern(entry.term.trim(), entry.caseSensitive === true);
    if (pattern) compiled.push({ pattern, translation: entry.translation });
  }
  compiledCache.set(list, compiled);
  return compiled;
}

/**
 * A run of the text while terms are masked: free text, a placeholder made for a term, a
 * placeholder-like text that was already there, or a protected span (address, e-mail, inline
 * code) that terms may not enter.
 */
type Piece =
  | { kind: "text"; text: string }
  | { kind: "literal"; text: string }
  | { kind: "span"; text: string }
  | { kind: "term"; entity: number };

/**
 * Token matches that run over arbitrary non-space text. A term placeholder inside one of them
 * would be swallowed into its entity and come back literally, so terms stay out of them. Code
 * words and CamelCase words hold only letters and digits; a term may take those whole.
 */
const isSpanToken = (token: string): boolean => /[^A-Za-z0-9]/.test(token);

function initialPieces(text: string): Piece[] {
  const pieces: Piece[] = [];
  const pushFree = (free: string) => {
    free.split(PLACEHOLDER_SPLIT).forEach((part, i) => {
      if (part !== "") pieces.push({ kind: i % 2 === 1 ? "literal" : "text", text: part });
    });
  };
  let last = 0;
  for (const m of text.matchAll(PROTECTED_TOKENS())) {
    if (!isSpanToken(m[0])) continue;
    const start = m.index!;
    if (start > last) pushFree(text.slice(last, start));
    pieces.push({ kind: "span", text: m[0] });
    last = start + m[0].length;
  }
  if (last < text.length) pushFree(text.slice(last));
  return pieces;
}

const codePointLength = (text: string, at: number): number => ((text.codePointAt(at) ?? 0) > 0xffff ? 2 : 1);

/**
 * Masks the matches of one term in a run of pieces between placeholders. The run is matched as
 * one text, so a term's boundary sees the span beside it; matches touching a span are skipped.
 */
function maskInRun(run: Piece[], term: CompiledTerm, entities: string[]): Piece[] {
  if (!run.some((p) => p.kind === "text")) return run;
  let joined = "";
  const spans: Array<[number, number]> = [];
  for (const p of run) {
    if (p.kind === "term") continue;
    if (p.kind === "span") spans.push([joined.length, joined.length + p.text.length]);
    joined += p.text;
  }
  const hits: Array<[number, number]> = [];
  const re = term.pattern;
  re.lastIndex = 0;
  for (let m = re.exec(joined); m; m = re.exec(joined)) {
    const start = m.index;
    const end = start + m[0].length;
    if (end === start || spans.some(([a, b]) => start < b && end > a)) {
      re.lastIndex = start + codePointLength(joined, start);
      continue;
    }
    hits.push([start, end]);
  }
  re.lastIndex = 0;
  if (hits.length === 0) return run;

  const out: Piece[] = [];
  let pos = 0;
  let spanAt = 0;
  const emitText = (to: number) => {
    // Free text up to `to`, keeping the spans inside it as they are.
    while (pos < to) {
      const span = spans[spanAt];
      if (span && span[0] === pos) {
        out.push({ kind: "span", text: joined.slice(span[0], span[1]) });
        pos = span[1];
        spanAt++;
        continue;
      }
      const stop = span && span[0] < to ? span[0] : to;
      out.push({ kind: "text", text: joined.slice(pos, stop) });
      pos = stop;
    }
  };
  for (const [start, end] of hits) {
    emitText(start);
    out.push({ kind: "term", entity: entities.length });
    entities.push(term.translation);
    pos = end;
  }
  emitText(joined.length);
  return out;
}

function maskTerm(pieces: Piece[], term: CompiledTerm, entities: string[]): Piece[] {
  const out: Piece[] = [];
  let run: Piece[] = [];
  const flush = () => {
    if (run.length > 0) out.push(...maskInRun(run, term, entities));
    run = [];
  };
  for (const p of pieces) {
    if (p.kind === "text" || p.kind === "span") run.push(p);
    else {
      flush();
      out.push(p);
    }
  }
  flush();
  return out;
}

/**
 * Masks glossary terms, then protected tokens. Terms stay out of the addresses, e-mail
 * addresses and inline code of the original text, so a term never leaves a placeholder inside
 * a token's entity; when no term lies inside such a token the result is the same as masking
 * terms over the whole text first.
 */
export function shieldText(text: string, glossary?: readonly GlossaryEntry[] | null): ShieldResult {
  const entities: string[] = [];
  let pieces = initialPieces(text);
  if (glossary && glossary.length > 0) {
    for (const term of compileGlossary(glossary)) pieces = maskTerm(pieces, term, entities);
  }
  let joined = "";
  const termRanges: Array<[number, number]> = [];
  for (const p of pieces) {
    if (p.kind === "term") {
      const ph = placeholder(p.entity);
      termRanges.push([joined.length, joined.length + ph.length]);
      joined += ph;
    } else joined += p.text;
  }
  const masked = joined.replace(PROTECTED_TOKENS(), (token: string, offset: number) => {
    // A token that would hold a term's placeholder is left to the engine instead.
    if (termRanges.some(([a, b]) => offset < b && offset + token.length > a)) return token;
    entities.push(token);
    return placeholder(entities.length - 1);
  });
  return { masked, entities };
}

const MANGLED = uregex("[Zz]\\s?[Xx]\\s?[Qq]\\s?[A-Za-z]{0,8}?\\s?(\\d{1,4})\\s?[Zz]\\s?[Xx]\\s?[Qq]", "g");
const RUN_TOGETHER = uregex("(?<=ZXQTERM\\d{1,4})ZXQ(?=TERM\\d{1,4}ZXQ)", "g");
const REPEATED = uregex("(ZXQTERM(\\d{1,4})ZXQ)(?:\\s*ZXQTERM\\2ZXQ)+", "g");
const MASKED_FINAL = uregex("(ZXQTERM\\d{1,4}ZXQ)\\s*([.。!?！？])\\s*$");
const OUTPUT_FINAL = uregex("[.。!?！？…؟]\\s*$");
const CANONICAL_SPLIT = uregex("(ZXQTERM\\d{1,4}ZXQ)");
const CANONICAL = uregex("ZXQTERM(\\d{1,4})ZXQ", "g");
const DEBRIS = uregex("(?:[Tt][Ee][Rr][Mm]\\d{1,4})?\\s?[Zz][Xx][Qq](?:\\s?[Tt][Ee][Rr][Mm]\\d{0,4})?", "g");
const BARE_TERM = uregex("TERM\\d{1,4}", "g");
const ANY_ZXQ = uregex("zxq", "i");

export interface UnshieldResult {
  /** The output with the remembered texts back in place. */
  text: string;
  /** The remembered texts whose placeholders the output lost, in the order of the masked text. */
  lost: string[];
}

/** Repairs placeholders the engine mangled and puts the remembered texts back. */
export function unshieldText(output: string, entities: readonly string[], masked: string): string {
  return unshield(output, entities, masked).text;
}

/** As `unshieldText`, and says which remembered texts the engine dropped on the way. */
export function unshield(output: string, entities: readonly string[], masked: string): UnshieldResult {
  if (entities.length === 0) return { text: output, lost: [] };
  let text = output.replace(MANGLED, (_m, digits: string) => placeholder(Number(digits)));
  text = text.replace(RUN_TOGETHER, "ZXQZXQ");
  text = text.replace(REPEATED, (_m, first: string) => first);

  // The engine sometimes moves the sentence's last term inward and carries the full stop along.
  const final = MASKED_FINAL.exec(masked);
  if (final && OUTPUT_FINAL.test(text)) {
    const carried = uregex(`${final[1]}(\\s*)${escapeMark(final[2])}(?=\\s*\\S)`);
    text = text.replace(carried, () => final[1]);
  }

  const sawZxq = ANY_ZXQ.test(output);
  text = text
    .split(CANONICAL_SPLIT)
    .map((part, i) => {
      if (i % 2 === 1) return part;
      const cleaned = part.replace(DEBRIS, "");
      return sawZxq ? cleaned.replace(BARE_TERM, "") : cleaned;
    })
    .join("");

  const kept = new Set<number>();
  for (const m of text.matchAll(CANONICAL)) kept.add(Number(m[1]));
  const lost = new Set<number>();
  for (const m of masked.matchAll(CANONICAL)) {
    const n = Number(m[1]);
    if (n < entities.length && !kept.has(n)) lost.add(n);
  }
  // A replacer function, so "$&" or "$1" inside a translation stays literal.
  return {
    text: text.replace(CANONICAL, (_m, digits: string) => entities[Number(digits)] ?? ""),
    lost: [...lost].map((n) => entities[n]),
  };
}

// Only "." and "?" are pattern syntax; an escaped "!" is an error in a Unicode pattern.
const escapeMark = (mark: string): string => (/[.?]/.test(mark) ? `\\${mark}` : mark);
