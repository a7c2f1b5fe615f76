// Repairs of the finish pass, once every sentence is translated: the judge decides whether a
// clause the engine added at the end is cut, a sentence broken in two is joined, and the end
// mark of the source is restored or a doubled one collapsed.

import { abortError, isAbortError, type SignalLike } from "../engine/abort";
import { cosine, getJudge } from "../engine/judge";
import { languageKey } from "../language/languages";
import { PipelineSettings, isPleasePhrase } from "./repair-tokens";
import { splitSentences } from "../text/segment";
import { lazyUregex, uregex } from "../language/unicode-regex";

/** How much closer to the source the cut candidate must come before it replaces the output. */
export const TAIL_JUDGE_MARGIN = 0.01;
const STRAY_LIMIT = 20;

const COMMA_LIKE = /[,،、]/u;
const SENTENCE_MARK = /[.!?…؟。！？]/u;
const LINE_BREAK = /[\n\r\u2028\u2029]/u;

interface HeadTail {
  head: string;
  tail: string;
  marks: string;
}

/** The tail and final marks after a cut: trimmed, its final run of sentence marks split off. */
function tailAndMarks(rest: string): { tail: string; marks: string } {
  const end = rest.trim();
  let cut = end.length;
  while (cut > 0 && SENTENCE_MARK.test(end[cut - 1])) cut--;
  return { tail: end.slice(0, cut).trimEnd(), marks: end.slice(cut) };
}

// Both splits are done by hand: the equivalent lazy patterns backtrack badly over long runs of
// white space, and the page has one thread.

/** Head, last comma-like mark, tail: the tail holds no such mark. */
function splitAtLastComma(text: string): HeadTail | undefined {
  let at = -1;
  for (let i = text.length - 1; i >= 0; i--) {
    if (COMMA_LIKE.test(text[i])) {
      at = i;
      break;
    }
  }
  if (at < 1 || COMMA_LIKE.test(text[at - 1])) return undefined;
  const head = text.slice(0, at);
  if (LINE_BREAK.test(head)) return undefined;
  const { tail, marks } = tailAndMarks(text.slice(at + 1));
  return tail === "" ? undefined : { head, tail, marks };
}

const AND_GAP = uregex("(?<=\\S)\\s+(?:و|and|y|et|und|e|且|そして)\\s+", "g");

/** Head, last and-type conjunction between white space, tail without commas. */
function splitAtLastConjunction(text: string): HeadTail | undefined {
  let found: HeadTail | undefined;
  AND_GAP.lastIndex = 0;
  for (let m = AND_GAP.exec(text); m; m = AND_GAP.exec(text)) {
    const head = text.slice(0, m.index);
    const rest = text.slice(m.index + m[0].length);
    if (!LINE_BREAK.test(head) && !COMMA_LIKE.test(rest)) {
      const { tail, marks } = tailAndMarks(rest);
      if (tail !== "") found = { head, tail, marks };
    }
    AND_GAP.lastIndex = m.index + 1;
  }
  return found;
}

const SOURCE_PUNCTUATION = /[,;:،؛、]/u;
const SOURCE_CONJUNCTION = lazyUregex("\\b(?:and|or|but|y|o|et|ou|und|oder|e)\\b", "i");
const SOURCE_ARABIC_CONJUNCTION = uregex("(?=\\p{L})\\p{Script=Arabic}\\s+(?:و|یا)\\s+");
const SOURCE_CJK_CONJUNCTION = /、|そして|और/u;

/** A source with its own clauses or conjunctions may end on a clause the output rightly keeps. */
function sourceHasClauses(source: string): boolean {
  return (
    SOURCE_PUNCTUATION.test(source) ||
    SOURCE_CONJUNCTION().test(source) ||
    SOURCE_ARABIC_CONJUNCTION.test(source) ||
    SOURCE_CJK_CONJUNCTION.test(source)
  );
}

const RUN = /[\p{L}\p{N}]+/gu;
const runs = (text: string): number => text.match(RUN)?.length ?? 0;

/** The output without its last clause, when that clause looks added; or nothing. */
function tailCandidate(source: string, output: string): string | undefined {
  let prefix = "";
  let body = output;
  let split = splitAtLastComma(output);
  if (split && isPleasePhrase(split.head)) {
    prefix = `${split.head.trimEnd()}, `;
    body = output.slice(split.head.length).replace(/^[\s,،؛]+/u, "");
    split = splitAtLastComma(body);
  }
  if (!split) {
    if (sourceHasClauses(source)) return undefined;
    split = splitAtLastConjunction(body);
    if (!split) return undefined;
  }
  const headRuns = runs(split.head);
  const tailRuns = runs(split.tail);
  if (headRuns < 3 || tailRuns < 2 || tailRuns > Math.ceil(1.5 * headRuns)) return undefined;
  return prefix + split.head.trim() + (split.marks || ".");
}

/**
 * Cuts a trailing clause the engine invented, when the judge finds the shorter text closer to
 * the source. Without a judge, or when the judge fails, the output stays; an abort is passed on.
 */
export async function dropHallucinatedTail(source: string, output: string, signal?: SignalLike): Promise<string> {
  const judge = getJudge();
  if (!judge || !PipelineSettings.trimHallucinatedTail) return output;
  const candidate = tailCandidate(source, output);
  if (candidate === undefined) return output;
  try {
    const vectors = await judge.embed([source, output, candidate], signal);
    if (vectors.length !== 3) return output;
    const kept = cosine(vectors[0], vectors[1]);
    const cut = cosine(vectors[0], vectors[2]);
    return cut - kept >= TAIL_JUDGE_MARGIN ? candidate : output;
  } catch (error) {
    if (isAbortError(error)) throw error;
    if (signal?.aborted) throw abortError();
    return output;
  }
}

const STRAY_FINAL = /[.!?…؟۔。！？]\s*$/u;

/** A one-sentence source whose translation broke off a short lower-case piece: joined again. */
export function joinStraySplit(source: string, output: string): string | undefined {
  if (splitSentences(source).length !== 1) return undefined;
  const parts = splitSentences(output);
  if (parts.length !== 2) return undefined;
  const second = parts[1].trim();
  if (second.replace(STRAY_FINAL, "").length >= STRAY_LIMIT || /^\p{Lu}/u.test(second)) return undefined;
  const first = parts[0].replace(STRAY_FINAL, "").trimEnd();
  return first === "" ? undefined : `${first} ${second}`;
}

const CLOSERS = "\"'”’»)]";
const TRAILING_CLOSERS = /["'”’»)\]\s]+$/u;

/** The source's end mark as "?", "!" or ".", looking past closing quotes and brackets. */
export function sourceEndMark(source: string): "?" | "!" | "." | undefined {
  const last = source.trimEnd().replace(TRAILING_CLOSERS, "").slice(-1);
  if (last === "") return undefined;
  if ("?؟？".includes(last)) return "?";
  if ("!！".includes(last)) return "!";
  if (".。۔…।॥։።။។".includes(last)) return ".";
  return undefined;
}

/** Full stops of targets that do not write the Latin one; Thai and Lao write none at all. */
const FULL_STOPS: Readonly<Record<string, string>> = { urd: "۔", tha: "", lao: "" };

/** The target language's form of an end mark; empty where the target writes none. */
export function endMarkFor(mark: string, target: string): string {
  const key = languageKey(target);
  const cjk = key === "zho" || key === "jpn";
  if (mark === "?") {
    if (key === "fas" || key === "arb" || key === "urd") return "؟";
    if (cjk) return "？";
    return key === "ell" ? ";" : "?";
  }
  if (mark === "!") return cjk ? "！" : "!";
  if (mark === ".") {
    if (cjk) return "。";
    return FULL_STOPS[key] ?? ".";
  }
  return mark;
}

const OUTPUT_END_MARK = /[.!?…؟۔。！？;؛।॥։።။។]$/u;
// A vowel sign or other combining mark ends a word in Indic and South-East Asian scripts.
const WORD_END = /[\p{L}\p{M}\p{N}]$/u;

/** Gives the translation the end mark its source had, in the target's form. */
export function restoreEndMark(source: string, output: string, target: string): string {
  const trimmed = output.trimEnd();
  const mark = sourceEndMark(source);
  if (trimmed === "" || !mark) return output;
  const core = trimmed.replace(TRAILING_CLOSERS, "");
  const form = endMarkFor(mark, target);
  if (form === "" || OUTPUT_END_MARK.test(core) || !WORD_END.test(core)) return output;
  return trimmed + form;
}

const DOUBLED_END = uregex(`([.!?؟？！。۔])\\1+([\\s${CLOSERS.replace("]", "\\]")}]*)$`);

/** "Really??" becomes "Really?" unless the source doubled the mark itself; full stops are left alone. */
export function collapseDoubledEndMark(source: string, output: string): string {
  const trimmed = output.trimEnd();
  const m = DOUBLED_END.exec(trimmed);
  if (!m || m[1] === ".") return output;
  const sourceEnd = source.trim().replace(TRAILING_CLOSERS, "");
  if (sourceEnd.endsWith(m[1] + m[1])) return output;
  return trimmed.slice(0, m.index) + m[1] + m[2].trimEnd();
}
