// Where dubbed lines go on the original timeline: cues grouped into lines, the slot each line
// may fill, how spoken audio is fitted to its slot, and where the media's own sound is ducked.

import { floresToBcp47 } from "../../pipeline/index";

export interface TimedSpan {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
}

export const DUB_SETTINGS = Object.freeze({
  maxGroupMs: 8000,
  minSilenceMs: 350,
  SLOT_GAP_MS: 100,
  ACCEPT_OVERRUN: 0.08,
  MAX_COMPRESSION: 0.35,
  WARN_OVERRUN: 0.2,
  DUCK_DB: -13,
  DUCK_RAMP_MS: 120,
  ISLAND_MERGE_MS: 240,
});

/** The ratio used when speech runs more than the compression ceiling over its slot. */
export const CAPPED_RATIO = 1 / (1 + DUB_SETTINGS.MAX_COMPRESSION);

export type FitPlan =
  | { readonly kind: "accept"; readonly overrun: number }
  | { readonly kind: "pad"; readonly padMs: number }
  | { readonly kind: "compress"; readonly ratio: number; readonly overrun: number }
  | { readonly kind: "compress-capped"; readonly ratio: number; readonly overrun: number };

export interface CueGroup extends TimedSpan {
  readonly index: number;
}

export interface GroupOptions {
  readonly maxGroupMs?: number;
  readonly minSilenceMs?: number;
}

/** Neighbouring cues closer than the silence limit form one line, up to the longest line. */
export function groupCues(cues: readonly TimedSpan[], options: GroupOptions = {}): CueGroup[] {
  const maxGroupMs = options.maxGroupMs ?? DUB_SETTINGS.maxGroupMs;
  const minSilenceMs = options.minSilenceMs ?? DUB_SETTINGS.minSilenceMs;
  const groups: { text: string; startMs: number; endMs: number; index: number }[] = [];
  for (const cue of cues) {
    const text = cue.text.trim();
    if (!text || !(cue.endMs > cue.startMs)) continue;
    const last = groups[groups.length - 1];
    if (last && cue.startMs - last.endMs < minSilenceMs && cue.endMs - last.startMs <= maxGroupMs) {
      last.text = `${last.text} ${text}`;
      last.endMs = Math.max(last.endMs, cue.endMs);
    } else {
      groups.push({ text, startMs: cue.startMs, endMs: cue.endMs, index: groups.length });
    }
  }
  return groups;
}

/** The time a line may fill: up to a short pause before the next line (or the media's end). */
export function slotLength(group: TimedSpan, nextStartMs: number | undefined): number {
  const own = group.endMs - group.startMs;
  if (nextStartMs === undefined || !Number.isFinite(nextStartMs)) return own;
  return Math.max(own, nextStartMs - DUB_SETTINGS.SLOT_GAP_MS - group.startMs);
}

const EPSILON = 1e-9;

export function fitPlan(speechMs: number, slotMs: number): FitPlan {
  if (!(speechMs > 0) || !(slotMs > 0)) return { kind: "accept", overrun: 0 };
  if (speechMs <= slotMs) {
    const slack = Math.round(slotMs - speechMs);
    return slack > 0 ? { kind: "pad", padMs: slack } : { kind: "accept", overrun: 0 };
  }
  const overrun = speechMs / slotMs - 1;
  if (overrun <= DUB_SETTINGS.ACCEPT_OVERRUN + EPSILON) return { kind: "accept", overrun };
  if (overrun <= DUB_SETTINGS.MAX_COMPRESSION + EPSILON) return { kind: "compress", ratio: slotMs / speechMs, overrun };
  return { kind: "compress-capped", ratio: CAPPED_RATIO, overrun };
}

export interface FittedAudio {
  readonly audio: Float32Array;
  readonly fit: FitPlan;
  readonly warning?: string;
}

/** Applies the fit plan; `index` counts from 0 and is shown from 1. */
export function fitToSlot(audio: Float32Array, sampleRate: number, slotMs: number, index: number): FittedAudio {
  const fit = fitPlan((audio.length / sampleRate) * 1000, slotMs);
  const n = index + 1;
  if (fit.kind === "compress") {
    const stretched = timeStretch(audio, sampleRate, fit.ratio);
    if (fit.overrun <= DUB_SETTINGS.WARN_OVERRUN) return { audio: stretched, fit };
    const p = Math.round(fit.overrun * 100);
    return { audio: stretched, fit, warning: `Group ${n}: speech compressed ${p}% to fit its slot — a slight speed-up may be audible.` };
  }
  if (fit.kind === "compress-capped") {
    const p = Math.round(fit.overrun * 100);
    const q = Math.round(((1 + fit.overrun) / (1 + DUB_SETTINGS.MAX_COMPRESSION) - 1) * 100);
    return {
      audio: timeStretch(audio, sampleRate, fit.ratio),
      fit,
      warning: `Group ${n}: the translation runs ${p}% over its time slot — compressed to the 35% ceiling, so it still spills ~${q}% into the next pause. Editing this line shorter would fix it.`,
    };
  }
  // A pad is the silence that follows from placing the line at its start.
  return { audio, fit };
}

/** Overlap-add with a Hann window: changes the length by `ratio`, not the pitch. */
export function timeStretch(samples: Float32Array, sampleRate: number, ratio: number): Float32Array {
  if (!(Number.isFinite(ratio) && ratio > 0)) throw new Error(`invalid stretch ratio: ${ratio}`);
  if (samples.length === 0) return new Float32Array(0);
  if (Math.abs(ratio - 1) <= 0.001) return samples.slice();
  let window = Math.round(sampleRate * 0.05);
  if (window % 2 === 1) window += 1;
  const outLength = Math.max(1, Math.round(samples.length * ratio));
  const out = new Float32Array(outLength);
  if (samples.length <= window || outLength <= window) {
    out.set(samples.subarray(0, Math.min(samples.length, outLength)));
    return out;
  }
  const hop = window / 2;
  const hann = new Float32Array(window);
  for (let i = 0; i < window; i++) hann[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (window - 1));
  const weight = new Float32Array(outLength);
  for (let c = 0; c < outLength; c += hop) {
    let source = Math.round(c / ratio);
    if (source + window > samples.length) source = samples.length - window;
    const count = Math.min(window, outLength - c);
    for (let i = 0; i < count; i++) {
      out[c + i] += samples[source + i] * hann[i];
      weight[c + i] += hann[i];
    }
  }
  for (let i = 0; i < outLength; i++) if (weight[i] > 0.0001) out[i] /= weight[i];
  return out;
}

export interface Island {
  readonly startMs: number;
  readonly endMs: number;
}

export interface PlacedAudio {
  readonly startMs: number;
  readonly audio?: { readonly length: number };
  readonly sampleRate: number;
}

/** The spans where dubbed speech plays; spans closer than the merge gap are one island. */
export function speechIslands(groups: readonly PlacedAudio[]): Island[] {
  const spans = groups
    .filter((g) => (g.audio?.length ?? 0) > 0 && g.sampleRate > 0)
    .map((g) => ({ startMs: g.startMs, endMs: g.startMs + ((g.audio?.length ?? 0) / g.sampleRate) * 1000 }))
    .sort((a, b) => a.startMs - b.startMs);
  const islands: { startMs: number; endMs: number }[] = [];
  for (const span of spans) {
    const last = islands[islands.length - 1];
    if (last && span.startMs - last.endMs < DUB_SETTINGS.ISLAND_MERGE_MS) last.endMs = Math.max(last.endMs, span.endMs);
    else islands.push({ ...span });
  }
  return islands;
}

export interface GainPoint {
  readonly timeMs: number;
  readonly gain: number;
}

/** Gain of the media's own sound: lowered under every island with a short ramp each side. */
export function duckingEnvelope(islands: readonly Island[], totalMs: number): GainPoint[] {
  const low = 10 ** (DUB_SETTINGS.DUCK_DB / 20);
  const ramp = DUB_SETTINGS.DUCK_RAMP_MS;
  const points: GainPoint[] = [{ timeMs: 0, gain: 1 }];
  const add = (timeMs: number, gain: number) => {
    const previous = points[points.length - 1].timeMs;
    points.push({ timeMs: Math.max(previous, Math.min(totalMs, Math.max(0, timeMs))), gain });
  };
  for (const island of islands) {
    add(island.startMs - ramp, 1);
    add(island.startMs, low);
    add(island.endMs, low);
    add(island.endMs + ramp, 1);
  }
  return points;
}

/** "talk.mp4" into Spanish gives "talk.es.wav"; an empty stem is "dub". */
export function dubFileName(name: string, target: string | undefined, extension: string): string {
  const dot = name.lastIndexOf(".");
  const stem = (dot >= 0 ? name.slice(0, dot) : name) || "dub";
  const tag = target ? `.${floresToBcp47(target)}` : "";
  return `${stem}${tag}.${extension}`;
}
