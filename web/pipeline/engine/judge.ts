// The judge: sentence vectors from the checker model, used to score doubtful drafts. One
// slot per window; it stays empty until a probe succeeds and is never cleared, so a judge
// that later fails stays installed and each failure is only logged.

import { engineEmbed } from "../../bridge/commands";
import { wellFormedText } from "./well-formed";
import { type SignalLike, isAbortError, throwIfAborted } from "./abort";
import { type HostInvoke, hostInvoke } from "./host";
import { logWarn } from "./log";

/** Length of every judge vector. */
export const JUDGE_DIM = 384;

export interface Judge {
  embed(texts: readonly string[], signal?: SignalLike): Promise<Float32Array[]>;
}

let installed: Judge | undefined;

export function setJudge(judge: Judge): void {
  installed = judge;
}

export function getJudge(): Judge | undefined {
  return installed;
}

/** Sends `engine_embed` and gives the host's answer unchanged; no time-out, so the host's default applies. */
export function embedTexts(texts: readonly string[], invoke: HostInvoke = hostInvoke): Promise<unknown> {
  return engineEmbed(invoke, texts.map(wellFormedText));
}

/** Checks the host's answer shape and turns it into float vectors; null (a non-finite value) becomes 0. */
function toVectors(answer: unknown, count: number): Float32Array[] {
  if (!Array.isArray(answer) || answer.length !== count) {
    const n = Array.isArray(answer) ? answer.length : 0;
    throw new Error(`judge returned ${n} vectors for ${count} texts`);
  }
  return answer.map((entry: unknown, i) => {
    const ok =
      Array.isArray(entry) &&
      entry.length === JUDGE_DIM &&
      entry.every((v) => v === null || typeof v === "number");
    if (!ok) {
      const n = Array.isArray(entry) ? entry.length : 0;
      throw new Error(`judge returned a ${n}-dim vector for text ${i}`);
    }
    const vector = new Float32Array(JUDGE_DIM);
    (entry as (number | null)[]).forEach((v, k) => {
      vector[k] = typeof v === "number" && Number.isFinite(v) ? v : 0;
    });
    return vector;
  });
}

/** A judge over `engine_embed` through the given invoke. */
export function createEngineJudge(invoke: HostInvoke = hostInvoke): Judge {
  return {
    async embed(texts, signal) {
      throwIfAborted(signal);
      return toVectors(await embedTexts(texts, invoke), texts.length);
    },
  };
}

/** The window's judge over the invoke the page installed. */
export const engineJudge: Judge = createEngineJudge();

/**
 * Asks the checker for one vector; on a well-formed answer installs `engineJudge` and gives
 * true. Any other answer or failure gives false without a message: no judge is then used.
 */
export async function probeJudge(): Promise<boolean> {
  try {
    const answer = await embedTexts(["ok"]);
    if (Array.isArray(answer) && answer.length === 1 && Array.isArray(answer[0]) && answer[0].length === JUDGE_DIM) {
      setJudge(engineJudge);
      return true;
    }
  } catch {
    // no checker: the window goes on without a judge
  }
  return false;
}

/**
 * Cosine similarity over the positions of `a`; a missing position of `b` counts as 0, so
 * vectors of unequal length give a number instead of NaN.
 */
export function cosine(a: ArrayLike<number>, b: ArrayLike<number>): number {
  let dot = 0;
  let aa = 0;
  let bb = 0;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = i < b.length ? b[i] : 0;
    dot += x * y;
    aa += x * x;
    bb += y * y;
  }
  return dot / (Math.sqrt(aa) * Math.sqrt(bb) + 1e-9);
}

/**
 * Similarity of a source and its translation, or nothing when there is no judge, a text is
 * blank, or the judge fails. An abort is passed on; any other failure is logged.
 */
export async function judgeScore(source: string, output: string, signal?: SignalLike): Promise<number | undefined> {
  const judge = getJudge();
  if (!judge || !source.trim() || !output.trim()) return undefined;
  try {
    const vectors = await judge.embed([source, output], signal);
    if (vectors.length !== 2) throw new Error(`judge returned ${vectors.length} vectors for 2 texts`);
    return cosine(vectors[0], vectors[1]);
  } catch (error) {
    if (isAbortError(error)) throw error;
    throwIfAborted(signal);
    logWarn("[translate] judge unavailable for this pair, proceeding without it:", error);
    return undefined;
  }
}
