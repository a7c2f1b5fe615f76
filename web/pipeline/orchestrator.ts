// The single entry into the translation pipeline. A run resolves its languages, cuts the text
// into sentences, answers what it can from the translation memory, drafts each remaining
// distinct sentence once with terms and protected tokens shielded, cleans and checks every
// draft, runs a consistency and a finish pass over the whole text, and joins the sentences.
// Each sentence is handed to the caller as soon as it is final.

import { type SignalLike, throwIfAborted } from "./engine/abort";
import { type BatchTranslator, type EngineAdapter, wrapEngine } from "./engine/adapters";
import { detectLanguage } from "./language/detect";
import { collapseDoubledEndMark, dropHallucinatedTail, joinStraySplit, restoreEndMark } from "./repairs/finish";
import { applyContextFixes, applyOrthography } from "./repairs/fixes";
import type { GlossaryEntry } from "./stores/glossary-store";
import { type QualityWarning, inconsistentTermsWarning } from "./guards/guard-warnings";
import { inconsistentTermSteps, recurringTermSteps } from "./guards/consistency";
import { hasInversion, isSelfDoubling, isSenseCritical, isStructurallySuspect } from "./guards/guards";
import { sentenceWarnings, withoutStaleRepetition } from "./guards/sentence-warnings";
import { getJudge, judgeScore } from "./engine/judge";
import { type Language, languageByFlores } from "./language/languages";
import { logDebug } from "./engine/log";
import { isAllCaps, plainIdioms, rewriteNegation, toSentenceCase, toUpperCaseFor } from "./text/preedits";
import { cleanupChain, cutRepeatedTail, trimLoopingTail, unlessInSource } from "./repairs/repairs";
import { type Register, type RegisterItem, harmonizeRegister, sentenceRegister } from "./repairs/register";
import { segmentParagraph, semicolonJoiner, splitLongSentence } from "./text/segment";
import { shieldText, unshield, unshieldText } from "./text/shield";
import { type StatusListener, StageTracker, safeEmit } from "./status";
import { MemoryTmStore, type TmStore, tmKey } from "./stores/tm-store";
import { Slices, runSteps, type YieldToLoop } from "./turns";
import { patternWarmUp } from "./warm-patterns";

/** A run whose source is its target: callers that translate many texts keep such a text as it is. */
export class SameLanguageError extends Error {
  override name = "SameLanguageError";
  constructor() {
    super("Source and target are the same language.");
  }
}

export interface TranslateOptions {
  /** FLORES-200 code of the source, or "auto" to detect it. */
  source: string;
  /** FLORES-200 code of the target. */
  target: string;
  /** Quality tier; every caller passes "best". */
  tier?: string;
  engine: EngineAdapter;
  signal?: SignalLike;
  /** Terms shielded in every batch. */
  glossary?: readonly GlossaryEntry[];
  /** Asked again before each batch; a list it returns replaces `glossary` for that batch. */
  liveGlossary?: () => readonly GlossaryEntry[] | null | undefined;
  /** Consulted before translating; an empty in-memory store when absent. */
  tm?: TmStore;
  onStatus?: StatusListener;
  /** A sentence that became final, or that a later pass changed. */
  onSentence?: (result: SentenceResult) => void;
  /** A partial draft from an adapter that streams. */
  onPartialToken?: (index: number, partial: string) => void;
  /**
   * Given, the passes over the whole text (planning, memory lookups, the finishing checks)
   * yield to it every few milliseconds; results and their order are the same either way.
   */
  yieldToLoop?: YieldToLoop;
}

export interface SentenceResult {
  /** Position in the whole text, from 0. */
  index: number;
  /** The source sentence as segmented. */
  source: string;
  text: string;
  /** The drafting adapter's id, or "your correction" for a translation-memory hit. */
  engine: string;
  fromCache: boolean;
  warnings: QualityWarning[];
  /** Other restored versions of the translation; present only when not empty. */
  candidates?: string[];
}

export interface TranslateResult {
  text: string;
  /** Every distinct warning text, in order of first appearance; absent when there is none. */
  warnings?: string[];
  sentences: SentenceResult[];
  /** The source code used (the detected or assumed one for "auto"). */
  detected: string;
}

/** One sentence of a run as segmented. */
export interface SourceSentence {
  para: number;
  sentence: string;
  /** Cut at a semicolon; joined to the next part with the target's semicolon joiner. */
  semi: boolean;
}

const CORRECTION = "your correction";
const FIRST_BATCH = 1;
const BATCH = 8;
const MAX_CANDIDATES = 4;
/** A masked text that is only a placeholder and end marks: the engine has nothing to translate. */
const PLACEHOLDER_ONLY = /^ZXQTERM\d{1,4}ZXQ[.!?\u2026\u3002\u06d4]*$/;

/** A first occurrence on its way through drafting and the guards. */
interface Draft {
  index: number;
  source: string;
  preEdited: string;
  masked: string;
  entities: string[];
  negationRewritten: boolean;
  raw: string;
  working: string;
  looped: boolean;
  inversion: boolean;
  judged: boolean;
}

/** Translates a whole text. */
export async function translate(text: string, options: TranslateOptions): Promise<TranslateResult> {
  const run = await runPipeline(text, options, wrapEngine(options.engine));
  const warnings = distinctWarnings(run.sentences);
  const result: TranslateResult = { text: run.text, sentences: run.sentences, detected: run.detected };
  if (warnings.length) result.warnings = warnings;
  return result;
}

function distinctWarnings(sentences: readonly SentenceResult[]): string[] {
  const seen = new Set<string>();
  for (const s of sentences) for (const w of s.warnings) seen.add(w.text);
  return [...seen];
}

interface TextPlan {
  paragraphs: number;
  sentences: SourceSentence[];
}

/** Cuts a trimmed text into paragraphs and sentences, numbered over the whole text. */
export function planSentences(trimmed: string, source: string): TextPlan {
  return runSteps(planSteps(trimmed, source));
}

/** `planSentences` a paragraph at a time: it pauses after each one. */
function* planSteps(trimmed: string, source: string): Generator<void, TextPlan> {
  const paragraphs = trimmed.split(/\n{2,}/);
  const sentences: SourceSentence[] = [];
  for (let para = 0; para < paragraphs.length; para++) {
    for (const piece of segmentParagraph(paragraphs[para], source)) {
      for (const part of splitLongSentence(piece)) sentences.push({ para, sentence: part.text, semi: part.semi });
    }
    yield;
  }
  return { paragraphs: paragraphs.length, sentences };
}

/** Joins sentence texts back into paragraphs, semicolon parts with the target's joiner. */
export function joinSentences(
  paragraphs: number,
  plan: readonly SourceSentence[],
  texts: readonly string[],
  target: string,
): string {
  const semiJoin = `${semicolonJoiner(target).replace(/\s+$/, "")} `;
  const out: string[] = Array.from({ length: paragraphs }, () => "");
  plan.forEach((s, i) => {
    const piece = (texts[i] ?? "").trim();
    const previous = i > 0 && plan[i - 1].para === s.para ? plan[i - 1] : undefined;
    if (!previous) out[s.para] = piece;
    else out[s.para] += (previous.semi ? semiJoin : " ") + piece;
  });
  return out.join("\n\n");
}

function resolveSource(source: string, trimmed: string): string {
  return source === "auto" ? (detectLanguage(trimmed) ?? "eng_Latn") : source;
}

/** A copy that owns its lists, so a later pass never changes two sentences at once. */
function copyResult(r: SentenceResult, index: number, source: string): SentenceResult {
  const copy: SentenceResult = { ...r, index, source, warnings: [...r.warnings] };
  if (r.candidates) copy.candidates = [...r.candidates];
  return copy;
}

const isLocked = (r: SentenceResult, s: SourceSentence): boolean =>
  s.semi || !r.text || r.fromCache || r.engine === CORRECTION;

async function runPipeline(
  text: string,
  options: TranslateOptions,
  engine: BatchTranslator,
): Promise<{ text: string; sentences: SentenceResult[]; detected: string }> {
  const { signal, onStatus, onSentence } = options;
  const slices = new Slices(options.yieldToLoop);

  // 1. Empty input: nothing to do, nothing to report.
  const trimmed = text.trim();
  if (!trimmed) return { text: "", sentences: [], detected: options.source };

  // 2. Languages: the target must be in the table; the source is used as given.
  const source = resolveSource(options.source, trimmed);
  const target = options.target;
  const targetLanguage: Language = languageByFlores(target);
  if (source === target) throw new SameLanguageError();

  // 3. Paragraphs and sentences, a paragraph at a time.
  const { paragraphs, sentences: plan } = await slices.run(planSteps(trimmed, source));
  const tracker = new StageTracker(plan.length, onStatus);
  const results: (SentenceResult | undefined)[] = new Array(plan.length).fill(undefined);

  // 4. Translation memory: every lookup asked before any answer is awaited; a failing store
  // fails the run. A rejection that comes while later lookups are still being asked is held
  // for Promise.all rather than reported as unhandled.
  const tm = options.tm ?? new MemoryTmStore();
  const lookups: Promise<string | null | undefined>[] = [];
  await slices.each(plan, (s) => {
    const lookup = tm.get(tmKey(source, target, s.sentence));
    lookup.catch(() => undefined);
    lookups.push(lookup);
  });
  const stored = await Promise.all(lookups);
  const hits: number[] = [];
  const toTranslate: number[] = [];
  stored.forEach((value, i) => {
    if (value === undefined || value === null) {
      toTranslate.push(i);
      return;
    }
    hits.push(i);
    results[i] = { index: i, source: plan[i].sentence, text: value, engine: CORRECTION, fromCache: true, warnings: [] };
  });

  // 5. Duplicates: only the first occurrence of a sentence goes to the engine.
  const firstOf = new Map<string, number>();
  const twins = new Map<number, number[]>();
  const firsts: number[] = [];
  for (const i of toTranslate) {
    const first = firstOf.get(plan[i].sentence);
    if (first === undefined) {
      firstOf.set(plan[i].sentence, i);
      firsts.push(i);
    } else {
      const list = twins.get(first);
      if (list) list.push(i);
      else twins.set(first, [i]);
    }
  }
  const twinCount = toTranslate.length - firsts.length;
  if (twinCount > 0) {
    logDebug(
      `[translate] ${twinCount} duplicate sentence(s) of ${toTranslate.length} — translating ${firsts.length}`,
    );
  }

  // 6. Plan, then the memory hits are final at once.
  safeEmit(onStatus, { kind: "plan", total: plan.length, unique: firsts.length, corrections: hits.length });
  await slices.each(hits, (i) => {
    onSentence?.(results[i]!);
    tracker.set(i, "done");
  });

  // A run that yields compiles the patterns its sentences read ahead, in slices of their own:
  // those of the pre-edits now, those of the checks while the first draft is being made.
  let checksToWarm: Generator<void> | undefined;
  if (options.yieldToLoop && firsts.length > 0) {
    const warmUp = patternWarmUp(source, target, trimmed);
    await slices.run(warmUp.preEdits);
    checksToWarm = warmUp.checks;
  }

  // 7. Batches: one sentence first so a result shows quickly, then eight at a time.
  for (let start = 0; start < firsts.length; ) {
    const size = start === 0 ? FIRST_BATCH : BATCH;
    const batch = firsts.slice(start, start + size);
    start += batch.length;

    // 8. Pre-edits and shielding.
    throwIfAborted(signal);
    const glossary = options.liveGlossary?.() ?? options.glossary;
    const drafts: Draft[] = batch.map((index) => {
      const sentence = plan[index].sentence;
      let preEdited = isAllCaps(sentence) ? toSentenceCase(sentence, source) : sentence;
      preEdited = plainIdioms(rewriteNegation(preEdited, source), source);
      const { masked, entities } = shieldText(preEdited, glossary);
      return {
        index,
        source: sentence,
        preEdited,
        masked,
        entities,
        negationRewritten: rewriteNegation(sentence, source) !== sentence,
        raw: "",
        working: "",
        looped: false,
        inversion: false,
        judged: false,
      };
    });

    // 9. Drafting, strictly one sentence after another.
    tracker.set(drafts[0].index, "drafting");
    const drafting = engine.translate(
      drafts.map((d) => d.masked),
      source,
      target,
      signal,
      (position, draftText, partial) => {
        const d = drafts[position];
        if (!d) return;
        if (partial) {
          tracker.set(d.index, "drafting");
          options.onPartialToken?.(d.index, draftText);
        } else {
          tracker.set(d.index, "checking");
          const next = drafts[position + 1];
          if (next) tracker.set(next.index, "drafting");
        }
      },
    );
    const warmed = checksToWarm && new Slices(options.yieldToLoop).run(checksToWarm);
    checksToWarm = undefined;
    const [outputs] = await Promise.all([drafting, warmed]);
    const indexes = drafts.map((d) => d.index);
    tracker.setAll(indexes, "checking");

    // 10. Looping tails and flags.
    drafts.forEach((d, k) => {
      const maskedTrimmed = d.masked.trim();
      d.raw = PLACEHOLDER_ONLY.test(maskedTrimmed) ? maskedTrimmed : (outputs[k] ?? "");
      d.working = trimLoopingTail(d.source, d.raw);
      d.looped = d.working !== d.raw;
      d.inversion = hasInversion(d.preEdited);
      const suspect = isStructurallySuspect(d.source, d.working, targetLanguage);
      d.judged = isSenseCritical(d.source) && !suspect && !d.inversion && !isSelfDoubling(d.working);
    });

    // 11. Judging: scores of sense-critical drafts, asked together; no text depends on them.
    const judged = drafts.filter((d) => d.judged);
    tracker.setAll(
      judged.map((d) => d.index),
      "checking",
      "judging",
    );
    await Promise.all(judged.map((d) => judgeScore(d.source, d.working, signal)));

    // 12. Guards: clean-up, restoring, fixes, candidates and warnings.
    tracker.setAll(indexes, "checking", "guards");
    for (const d of drafts) {
      const cleanedDraft = cleanupChain(d.working, d.source);
      const { text: restored, lost } = unshield(cleanedDraft, d.entities, d.masked);
      const fixed = applyContextFixes(applyOrthography(restored, target), d.source, target);
      const finalText = unlessInSource(cutRepeatedTail, fixed, d.source);
      // A cut of the repeated tail says so too: the user sees that text was removed.
      const cleaned = cleanedDraft !== d.working || finalText !== fixed;

      const candidates: string[] = [];
      const rawRestored = applyContextFixes(
        applyOrthography(unshieldText(d.raw, d.entities, d.masked), target),
        d.source,
        target,
      ).trim();
      if (rawRestored && rawRestored !== finalText.trim() && candidates.length < MAX_CANDIDATES) {
        candidates.push(rawRestored);
      }

      const result: SentenceResult = {
        index: d.index,
        source: d.source,
        text: finalText.trim(),
        engine: engine.id,
        fromCache: false,
        warnings: sentenceWarnings(d, finalText, source, target, cleaned, lost),
      };
      if (candidates.length) result.candidates = candidates;
      results[d.index] = result;
      onSentence?.(result);
      tracker.set(d.index, "done");

      for (const twin of twins.get(d.index) ?? []) {
        const copy = copyResult(result, twin, plan[twin].sentence);
        results[twin] = copy;
        onSentence?.(copy);
        tracker.set(twin, "done");
      }
    }
  }

  const all = results as SentenceResult[];

  // 13. Consistency pass.
  safeEmit(onStatus, { kind: "pass", name: "consistency", state: "start" });
  if (all.length >= 2) {
    const flagged = await slices.run(
      inconsistentTermSteps(
        all.map((r) => ({ source: r.source, output: r.text ?? "" })),
        source,
        target,
      ),
    );
    for (const [index, words] of [...flagged.entries()].sort((a, b) => a[0] - b[0])) {
      const r = all[index];
      if (!r || !words.length) continue;
      r.warnings.push({ text: inconsistentTermsWarning(words) });
      onSentence?.(r);
    }
  }
  safeEmit(onStatus, { kind: "pass", name: "consistency", state: "end" });

  // 14. Finish pass.
  safeEmit(onStatus, { kind: "pass", name: "finish", state: "start" });

  // The judge decides whether a trailing clause is cut. A memory hit is the user's own
  // translation and is taken as it is, so the check leaves it alone.
  if (getJudge()) {
    await Promise.all(
      all.map(async (r) => {
        if (!r.text || r.fromCache) return;
        const cut = await dropHallucinatedTail(r.source, r.text, signal);
        if (cut !== r.text) r.text = cut;
      }),
    );
  }

  // One form of address across the text.
  if (all.length > 1) {
    const items: RegisterItem[] = [];
    const registers: (Register | undefined)[] = [];
    await slices.each(all, (r, i) => {
      const item: RegisterItem = {
        text: r.text,
        source: r.source,
        candidates: [...(r.candidates ?? [])],
        warnings: [...r.warnings],
        locked: isLocked(r, plan[i]),
      };
      items.push(item);
      registers.push(item.locked ? undefined : sentenceRegister(item, target, source));
    });
    const { changed, warned } = harmonizeRegister(items, target, source, registers);
    for (const i of [...new Set([...changed, ...warned])].sort((a, b) => a - b)) {
      const r = all[i];
      const item = items[i];
      r.text = item.text;
      r.warnings = [...item.warnings];
      if (item.candidates?.length) r.candidates = [...item.candidates];
      else delete r.candidates;
      onSentence?.(r);
    }
  }

  // A repetition warning that no longer holds after the cuts is withdrawn.
  await slices.each(all, (r) => {
    const kept = withoutStaleRepetition(r.text, r.warnings);
    if (!kept) return;
    r.warnings = kept;
    onSentence?.(r);
  });

  // Case, stray splits and end marks of drafted sentences.
  await slices.each(all, (r, i) => {
    if (isLocked(r, plan[i])) return;
    const before = r.text;
    const warningsBefore = r.warnings.length;
    let t = r.text;
    if (isAllCaps(r.source)) t = toUpperCaseFor(t, target);
    const joined = joinStraySplit(r.source, t);
    if (joined !== undefined && joined !== null) {
      t = joined;
      r.warnings = r.warnings.filter((w) => w.kind !== "stray-split");
    }
    t = collapseDoubledEndMark(r.source, restoreEndMark(r.source, t, target));
    r.text = t;
    if (t !== before || r.warnings.length !== warningsBefore) onSentence?.(r);
  });

  // 15. Joining.
  const joined = joinSentences(
    paragraphs,
    plan,
    all.map((r) => r.text),
    target,
  );

  // 16. Recurring terms, checked over the finished text.
  if (all.length >= 2) {
    const recurring = await slices.run(recurringTermSteps(all.map((r) => ({ source: r.source, text: r.text }))));
    for (const { index, warning } of recurring) all[index]?.warnings.push({ text: warning });
  }

  // 17. Done.
  safeEmit(onStatus, { kind: "pass", name: "finish", state: "end" });
  return { text: joined, sentences: all, detected: source };
}
