// Repairs of a draft: a small on-device model loops on short inputs, repeats a clause in
// other words and runs past the end of short texts. Each repair gives its input back
// unchanged when its conditions are not met. Lengths are UTF-16 code units.

import { isRunawayOutput } from "../guards/guards";
import { dedupeLabel, trimLabelTail, trimOverlongLabel } from "./label-repairs";
import {
  AUXILIARY_STEMS,
  CONJUNCTIONS,
  FILLER_WORDS,
  PipelineSettings,
  isPleasePhrase,
  overlapTokens,
  restateTokens,
  usesWordSpaces,
  wordTokens,
} from "./repair-tokens";
import { splitSentences } from "../text/segment";
import { uregex } from "../language/unicode-regex";

const FINAL_MARKS = /[.!?…؟。！？]+$/u;
const FINAL_MARKS_WS = /[.!?…؟。！？]+\s*$/u;
const lettersAndNumbers = (w: string): string => w.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

/** Cuts the looping tail of a runaway draft: doubled words and trailing echoes of the source. */
export function trimLoopingTail(source: string, draft: string): string {
  if (!isRunawayOutput(source, draft)) return draft;
  const marks = FINAL_MARKS_WS.exec(draft);
  const body = marks ? draft.slice(0, marks.index) : draft;
  const setAside = marks ? marks[0].trimEnd() : "";

  const words: string[] = [];
  for (const w of body.split(/\s+/)) {
    if (w === "") continue;
    if (words.length > 0 && words[words.length - 1].toLowerCase() === w.toLowerCase()) continue;
    words.push(w);
  }
  const sourceWords = source
    .toLowerCase()
    .split(/\s+/)
    .map(lettersAndNumbers)
    .filter((w) => w !== "");
  const echoes = (word: string) => {
    const c = lettersAndNumbers(word);
    return c.length >= 3 && sourceWords.some((s) => s === c || s.startsWith(c) || c.startsWith(s));
  };
  while (words.length > 1 && echoes(words[words.length - 1])) words.pop();

  const result = words.join(" ") + setAside;
  return result.trim() === "" ? draft : result;
}

const NO_PHRASE_PUNCTUATION = /[.!?…؟。！？,،、;:؛]/u;
const COMMA_REPEAT = uregex("^\\s*(.+?)\\s*(?:[,،、]\\s*(?:و)?\\1\\s*)+([.!?…؟。！？]*)\\s*$");

/** The text is one short unit of at most four distinct words, said over and over. */
function repeatedPhrase(t: string): string | undefined {
  if (t === "" || t.length > 2000 || NO_PHRASE_PUNCTUATION.test(t)) return undefined;
  const words = t.split(/\s+/);
  const n = words.length;
  if (n < 2 || n > 400) return undefined;
  for (let unit = 1; unit <= n / 2; unit++) {
    if (n % unit !== 0) continue;
    let repeats = true;
    for (let i = unit; i < n && repeats; i++) repeats = words[i] === words[i % unit];
    if (repeats && new Set(words.slice(0, unit)).size <= 4) return words.slice(0, unit).join(" ");
  }
  return undefined;
}

/** B says A again with at most one new, near-identical word, after optional filler words. */
function restates(a: string, b: string): boolean {
  const ta = restateTokens(a);
  const tb = restateTokens(b);
  if (ta.length < 4 || tb.length < 4) return false;
  const aSet = new Set(ta);
  const acronyms = new Set(
    (b.normalize("NFC").match(/[\p{L}\p{M}\p{N}\u200c]+/gu) ?? [])
      .filter((w) => /^\p{Lu}[\p{Lu}\p{N}]+$/u.test(w))
      .map((w) => w.toLowerCase()),
  );
  const filler = new Set(FILLER_WORDS);
  let skip = 0;
  while (skip < 3 && skip < tb.length && !aSet.has(tb[skip]) && !acronyms.has(tb[skip]) && filler.has(tb[skip])) skip++;
  const rest = tb.slice(skip);
  if (rest.length < 4) return false;
  const aStems = new Set(ta.filter((t) => t.length >= 4).map((t) => t.slice(0, 4)));
  const fresh = rest.filter((t) => !aSet.has(t));
  const freshOk = fresh.every((t) => !acronyms.has(t) && t.length >= 4 && aStems.has(t.slice(0, 4)));
  return freshOk && fresh.length <= 1 && (rest.length - fresh.length) / rest.length >= 0.7;
}

/** B's tokens are a large subset of A's. */
function repeatsWithin(a: string, b: string): boolean {
  const sa = new Set(overlapTokens(a));
  const sb = new Set(overlapTokens(b));
  if (sa.size < 4 || sb.size < 4) return false;
  for (const t of sb) if (!sa.has(t)) return false;
  return (2 * sb.size) / (sa.size + sb.size) >= 0.6;
}

/**
 * Collapses a repeated phrase, a phrase repeated after commas, and sentences that repeat the
 * one before them.
 */
export function collapseRepeats(text: string): string {
  const t = text.trim();
  const phrase = repeatedPhrase(t);
  if (phrase !== undefined) return phrase;

  // Matched on the trimmed text: leading white space would make this pattern cubic.
  const m = COMMA_REPEAT.exec(t) ?? COMMA_REPEAT.exec(t.toLowerCase());
  if (m) return t.slice(0, m[1].length) + (m[2] || ".");

  const sentences = splitSentences(text);
  if (sentences.length < 2) return text;
  const kept = [sentences[0]];
  let dropped = false;
  for (const s of sentences.slice(1)) {
    const last = kept[kept.length - 1];
    const sCore = s.replace(FINAL_MARKS, "");
    const lastCore = last.replace(FINAL_MARKS, "");
    if (
      sCore === lastCore ||
      (sCore.length >= 6 && lastCore.includes(sCore)) ||
      restates(last, s) ||
      repeatsWithin(last, s)
    ) {
      dropped = true;
      continue;
    }
    kept.push(s);
  }
  return dropped ? kept.join(" ") : text;
}

const ECHO_FINAL = /[.!?…۔؟]+$/u;
const ECHO_LEAD = uregex("^(?:y|e|and|und|et|o|ou|va|و)\\s+", "i");

/** "A, A" or "X A, A": the clause after a comma only echoes the end of the one before. */
export function dropEchoClause(text: string): string {
  const t = text.trimEnd();
  const marks = ECHO_FINAL.exec(t);
  const body = marks ? t.slice(0, marks.index) : t;
  const setAside = marks ? marks[0] : "";
  for (let i = 0; i < body.length; i++) {
    if (body[i] !== "," && body[i] !== ";") continue;
    const a = body.slice(0, i).trim();
    const b = body
      .slice(i + 1)
      .trim()
      .replace(ECHO_LEAD, "")
      .trim();
    if (a.length < 4 || b.length < 4) continue;
    const al = a.toLowerCase();
    const bl = b.toLowerCase();
    if (al === bl || al.endsWith(bl)) return a + setAside;
  }
  return text;
}

const SOURCE_COMMA = /[,،、;؛]/u;
const COMMA_LIKE = /[,،、]/gu;
const CONJUNCTION_GAP = uregex(`(?<=\\s)(?:${CONJUNCTIONS.join("|")})(?=\\s)`, "i");
const SENTENCE_MARK = /[.!?…؟。！？]/u;
const conjunctionSet = new Set(CONJUNCTIONS);

/**
 * A clause and its end marks: the text trimmed, less its final run of sentence marks. Done by
 * hand: the equivalent lazy pattern backtracks cubically over long runs of white space.
 */
function clauseAndMarks(text: string): { clause: string; marks: string } {
  const end = text.trim();
  let cut = end.length;
  while (cut > 0 && SENTENCE_MARK.test(end[cut - 1])) cut--;
  return { clause: end.slice(0, cut).trimEnd(), marks: end.slice(cut) };
}

/** "A, B" with exactly one comma, or "A <conjunction> B" without any comma. */
function splitTwoClauses(text: string): { a: string; b: string; marks: string } | undefined {
  const commas = [...text.matchAll(COMMA_LIKE)];
  let a: string;
  let rest: string;
  if (commas.length === 1) {
    a = text.slice(0, commas[0].index).trim();
    rest = text.slice(commas[0].index! + 1);
  } else if (commas.length === 0) {
    const c = CONJUNCTION_GAP.exec(text);
    if (!c) return undefined;
    a = text.slice(0, c.index).trim();
    rest = text.slice(c.index + c[0].length);
  } else return undefined;
  const { clause: b, marks } = clauseAndMarks(rest);
  return a === "" || b === "" ? undefined : { a, b, marks };
}

/** Drops a second clause that only says the first one again. */
export function dropNearDuplicateClause(text: string, source: string): string {
  const sourceHasComma = SOURCE_COMMA.test(source);
  const allowance = sourceHasComma
    ? PipelineSettings.nearDedupeFreshWithComma
    : PipelineSettings.nearDedupeFreshNoComma;
  const clauses = splitTwoClauses(text);
  if (!clauses) return text;
  const ta = wordTokens(clauses.a);
  let tb = wordTokens(clauses.b);
  if (ta.length < 3 || tb.length < 3) return text;
  if (conjunctionSet.has(tb[0])) tb = tb.slice(1);
  const aSet = new Set(ta);
  const bSet = new Set(tb);
  const fresh = tb.filter((t) => !aSet.has(t));
  let shared = 0;
  for (const t of bSet) if (aSet.has(t)) shared++;
  const overlap = shared / new Set([...ta, ...tb]).size;
  const subsumed = fresh.length === 0 && tb.length >= 3 && !sourceHasComma;
  if (subsumed || (overlap >= PipelineSettings.nearDedupeJaccard && fresh.length <= allowance)) {
    return clauses.a + (clauses.marks || ".");
  }
  return text;
}

const OVERRUN_SOURCE_END = /[.!?…؟。！？\s]+$/u;
const OVERRUN_INNER = uregex("[,;؛،、]|:\\s|[.!?…؟。！？]\\s");
const OVERRUN_CUT = uregex("\\s*[,;؛،、]\\s*|\\s+[–—]\\s+|(?<=[.!?…؟。！？])\\s+");
const OVERRUN_FACTOR = 1.6;

/** The share of the dropped clauses' words that must repeat a kept word's stem. */
const OVERRUN_REPEAT_SHARE = 0.6;

/** Most words of the dropped clauses say a kept word again: the draft looped. */
function repeatsKept(kept: readonly string[], dropped: readonly string[]): boolean {
  const stems = new Set(kept.flatMap(wordTokens).filter((t) => t.length >= 3).map((t) => t.slice(0, 4)));
  const words = dropped.flatMap(wordTokens).filter((t) => t.length >= 3);
  const repeated = words.filter((t) => stems.has(t.slice(0, 4))).length;
  return repeated >= 2 && repeated >= OVERRUN_REPEAT_SHARE * words.length;
}

/** Cuts trailing clauses a short, unpunctuated source never had. */
export function trimClauseOverrun(text: string, source: string): string {
  const s = source.trim().replace(OVERRUN_SOURCE_END, "");
  if (s === "" || !usesWordSpaces(text) || !usesWordSpaces(source) || OVERRUN_INNER.test(s)) return text;
  const sourceTokens = wordTokens(s).length;
  if (sourceTokens < 1 || sourceTokens > 12) return text;

  const t = text.trim();
  const clauses = t.split(OVERRUN_CUT).filter((c) => c !== "");
  if (clauses.length < 2 || isPleasePhrase(clauses[0])) return text;
  const counts = clauses.map((c) => wordTokens(c).length);
  const limit = OVERRUN_FACTOR * sourceTokens;
  let total = counts.reduce((x, y) => x + y, 0);
  if (total <= limit) return text;
  let kept = clauses.length;
  while (kept > 1 && total > limit) total -= counts[--kept];
  if (kept === clauses.length || total < Math.max(1, sourceTokens / 2)) return text;
  // Length alone is no proof: a dense source (Arabic, Amharic) rightly takes many more words
  // in English. Only a runaway draft or dropped clauses that repeat the kept ones are cut.
  if (!isRunawayOutput(source, text) && !repeatsKept(clauses.slice(0, kept), clauses.slice(kept))) return text;

  const joined = clauses
    .slice(0, kept)
    .join(", ")
    .replace(/[,;،؛、\s]+$/u, "");
  if (FINAL_MARKS.test(joined)) return joined;
  return joined + (FINAL_MARKS.exec(t)?.[0] ?? ".");
}

const auxiliary = new Set(AUXILIARY_STEMS);
const core = (word: string): string => word.toLowerCase().replace(/[^\p{L}\p{M}'\u200c-]/gu, "");
const stemsOf = (cores: readonly string[]): Set<string> =>
  new Set(cores.filter((c) => c.length >= 3).map((c) => c.slice(0, 4)));

/** The share of a tail's words that must repeat the head before the tail is cut. */
const REPEATED_SHARE = 0.7;

/** Cuts a second part of the text that only restates the first. */
export function cutRepeatedTail(text: string): string {
  const spaced = text.replace(/[.!?](?=\p{Lu})/gu, (mark) => `${mark} `);
  const words = [...spaced.matchAll(/\S+/g)].map((m) => ({ start: m.index!, core: core(m[0]) }));
  const n = words.length;
  if (n < 8) return text;
  const cores = words.map((w) => w.core);

  // Each test below only rules a cut point out, so the cheap ones go first: most sentences
  // repeat nothing, and their tail soon shows a word the head lacks.
  for (let i = Math.ceil((2 * n) / 3); i >= Math.floor(n / 3); i--) {
    const head = cores.slice(0, i);
    const tail = cores.slice(i);
    if (tail.length < 4 || tail.length < 0.7 * head.length) continue;
    const headStems = stemsOf(head);
    if (headStems.size < 3) continue;
    const tailNew = tail.some((c) => c.length >= 4 && !headStems.has(c.slice(0, 4)) && !auxiliary.has(c.slice(0, 4)));
    if (tailNew) continue;
    const countedCores = tail.filter((c) => c.length >= 3);
    const counted = countedCores.length;
    if (counted < 2) continue;
    const tailStems = stemsOf(tail);
    if (tailStems.size < 3) continue;
    const headOnly = new Set(head.filter((c) => c.length >= 4 && !tailStems.has(c.slice(0, 4))).map((c) => c.slice(0, 4)));
    const opening = stemsOf(head.slice(0, 3));
    const headUnrepeated = headOnly.size > 2 || [...headOnly].some((s) => !opening.has(s));
    if (headUnrepeated) continue;
    // Real repetition: most of the tail's words say again a word of the head. Short words
    // (Korean, Thai, many agglutinative scripts) never bring "new content" by length alone.
    const repeated = countedCores.filter((c) => headStems.has(c.slice(0, 4))).length;
    if (repeated < 2 || repeated < REPEATED_SHARE * counted) continue;

    let cut = spaced.slice(0, words[i].start).trimEnd();
    cut = cut.replace(/\s\p{L}{1,3}$/u, "").trimEnd();
    cut = cut.replace(/[,;،]+$/u, "").trimEnd();
    const lastStop = Math.max(cut.lastIndexOf(". "), cut.lastIndexOf("! "), cut.lastIndexOf("? "));
    if (lastStop > 0) {
      const piece = cut
        .slice(lastStop + 2)
        .trim()
        .replace(/[.!?…]+$/u, "");
      if (piece !== "" && piece.split(/\s+/).length < 3) cut = cut.slice(0, lastStop + 1);
    }
    const ownMarks = /[.!?…؟。]+$/u.exec(text.trim())?.[0] ?? "";
    return /[.!?…؟。]$/u.test(cut) ? cut : cut + ownMarks;
  }
  return text;
}

type Repair = (text: string, source: string) => string;

/**
 * A repair's cut, unless the source itself has what the repair cuts: the same repair would cut
 * the source too ("C, C++", "Save as", "blah blah"), so the draft that says it again is faithful.
 */
export function unlessInSource(repair: Repair, text: string, source: string): string {
  const repaired = repair(text, source);
  if (repaired === text) return text;
  return repair(source, source) === source ? repaired : text;
}

const CLEANUP_CHAIN: readonly Repair[] = [
  collapseRepeats,
  dropEchoClause,
  dropNearDuplicateClause,
  trimClauseOverrun,
  trimOverlongLabel,
  dedupeLabel,
  trimLabelTail,
];

/** The clean-up chain the pipeline runs on each working draft, in order. */
export function cleanupChain(draft: string, source: string): string {
  return CLEANUP_CHAIN.reduce((text, repair) => unlessInSource(repair, text, source), draft);
}
