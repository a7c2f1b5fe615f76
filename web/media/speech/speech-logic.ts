// The pure half of on-device speech recognition: the models, windows over a long file,
// turning the recogniser's chunks into segments, resampling and language codes.

import { bcp47ToFlores } from "../../pipeline/index";
import { WHISPER_LANGUAGE_NAMES } from "./whisper-languages";

export type SpeechModelKey = "tiny" | "small";

export interface SpeechModel {
  readonly key: SpeechModelKey;
  readonly id: string;
  readonly label: string;
  readonly uiLabel: string;
  readonly approxMB: number;
  readonly dtypeLadder: readonly string[];
  readonly preferWebgpu: boolean;
}

export const SPEECH_MODELS: Readonly<Record<SpeechModelKey, SpeechModel>> = {
  tiny: {
    key: "tiny",
    id: "onnx-community/whisper-tiny",
    label: "whisper-tiny",
    uiLabel: "Quick (smaller download, faster)",
    approxMB: 154,
    dtypeLadder: ["fp32", "q8"],
    preferWebgpu: false,
  },
  small: {
    key: "small",
    id: "onnx-community/whisper-small",
    label: "whisper-small",
    uiLabel: "Accurate (larger download, slower)",
    approxMB: 971,
    dtypeLadder: ["fp32", "q8"],
    preferWebgpu: true,
  },
};

export const DEFAULT_SPEECH_MODEL: SpeechModelKey = "tiny";

export const SAMPLE_RATE = 16000;
export const FIRST_WINDOW_S = 30;
export const WINDOW_S = 120;
export const WINDOW_OVERLAP_S = 5;
export const CHUNK_LENGTH_S = 30;
export const STRIDE_LENGTH_S = 5;
export const SEGMENT_OVERLAP_MS = 250;
export const STT_WEBGPU_WARMUP_MS = 25000;
/** Fewer samples than this (50 ms) is no audio worth recognising. */
export const MIN_SAMPLES = 800;

export const NO_STORE_MESSAGE = "this webview has neither OPFS nor Cache storage — on-device speech needs one";
export const NO_PIPELINE_MESSAGE = "the speech model could not start";
export const UNDECODABLE_MESSAGE =
  "couldn't read audio from this file — the container or codec isn't decodable here (try an mp3/wav/m4a, or an mp4/webm with a standard audio track)";
export const SILENT_MESSAGE = "this file has no audible audio to transcribe";

export const speechMessages = {
  html: (file: string) => `speech model download for ${file} returned an HTML page — the model host is misrouted`,
  mismatch: (file: string, got: number, expected: number) =>
    `speech model file ${file}: size mismatch — got ${got}, expected ${expected}`,
};

/** "small" on a machine that reports 8 GB of memory or more, else "tiny". */
export function preferredSpeechModel(deviceMemory: number | undefined): SpeechModelKey {
  return typeof deviceMemory === "number" && deviceMemory >= 8 ? "small" : "tiny";
}

export function speechStoreName(key: SpeechModelKey): string {
  return key === "tiny" ? "parlowen-stt" : `parlowen-stt-${key}`;
}

/** Recogniser threads: one core left to the page, between 2 and 4. */
export function sttWasmThreads(logicalProcessors: number | undefined): number {
  const cores = typeof logicalProcessors === "number" && logicalProcessors > 0 ? logicalProcessors : 4;
  return Math.min(4, Math.max(2, cores - 1));
}

/** The download's share of the install bar: from 5 % to at most 85 %. */
export function downloadFraction(bytes: number, approxMB: number): number {
  return Math.min(0.85, 0.05 + (0.8 * bytes) / (approxMB * 1_000_000));
}

export interface SampleWindow {
  /** First sample of the window. */
  start: number;
  /** One past its last sample. */
  end: number;
}

/**
 * The windows a file of `length` samples is recognised in: the first 30 s long, each later
 * one starting 5 s before the previous end and 120 s long from its own start.
 */
export function recognitionWindows(length: number, rate = SAMPLE_RATE): SampleWindow[] {
  const windows: SampleWindow[] = [];
  let pos = 0;
  while (pos < length) {
    const start = pos === 0 ? 0 : Math.max(0, pos - WINDOW_OVERLAP_S * rate);
    const end = Math.min(length, start + (pos === 0 ? FIRST_WINDOW_S : WINDOW_S) * rate);
    windows.push({ start, end });
    pos = end;
  }
  return windows;
}

export interface SpeechSegment {
  text: string;
  startMs: number;
  endMs: number;
}

export interface RecognisedChunk {
  text?: unknown;
  timestamp?: unknown;
}

/** The recogniser's chunks of one window as segments in media time. */
export function chunksToSegments(chunks: readonly RecognisedChunk[], windowStartMs: number, windowEndMs: number): SpeechSegment[] {
  const segments: SpeechSegment[] = [];
  for (const chunk of chunks) {
    const text = typeof chunk.text === "string" ? chunk.text.trim() : "";
    if (!text) continue;
    const [start, end] = Array.isArray(chunk.timestamp) ? chunk.timestamp : [];
    if (typeof start !== "number" || !Number.isFinite(start)) continue;
    const startMs = Math.round(windowStartMs + start * 1000);
    const endMs = typeof end === "number" && Number.isFinite(end) ? Math.round(windowStartMs + end * 1000) : windowEndMs;
    if (endMs > startMs) segments.push({ text, startMs, endMs });
  }
  return segments;
}

/**
 * Adds a window's segments after those kept so far: one that starts more than 250 ms before
 * the last kept end repeats the overlap and is dropped; one that starts a little before it
 * is moved to start there. Answers the new last end.
 */
export function appendSegments(kept: SpeechSegment[], incoming: readonly SpeechSegment[], lastEnd: number): number {
  for (const segment of incoming) {
    if (segment.startMs < lastEnd - SEGMENT_OVERLAP_MS) continue;
    const startMs = Math.max(segment.startMs, lastEnd);
    if (segment.endMs <= startMs) continue;
    kept.push({ text: segment.text, startMs, endMs: segment.endMs });
    lastEnd = segment.endMs;
  }
  return lastEnd;
}

/** Linear resampling to 16 kHz; a rate within 1 Hz of it is copied. */
export function resampleTo16k(samples: Float32Array, rate: number): Float32Array {
  if (!(rate > 0)) throw new Error(`invalid sample rate: ${rate}`);
  if (Math.abs(rate - SAMPLE_RATE) <= 1) return new Float32Array(samples);
  const step = rate / SAMPLE_RATE;
  const length = Math.max(1, Math.floor(samples.length / step));
  const out = new Float32Array(length);
  const last = samples.length - 1;
  for (let i = 0; i < length; i++) {
    const at = i * step;
    const left = Math.floor(at);
    const right = Math.min(left + 1, last);
    const fraction = at - left;
    const a = samples[Math.min(left, last)] ?? 0;
    const b = samples[right] ?? 0;
    out[i] = a + (b - a) * fraction;
  }
  return out;
}

/** The recogniser's code for a language tag: its primary subtag, "nb" given as "no". */
export function whisperLanguage(tag: string): string {
  const primary = tag.split(/[-_]/)[0].toLowerCase();
  return primary === "nb" ? "no" : primary;
}

const CODE_BY_NAME = new Map(Object.entries(WHISPER_LANGUAGE_NAMES).map(([code, name]) => [name, code]));

/**
 * The FLORES code of a language the recogniser reports, as a code ("no") or as one of its
 * library's names ("norwegian"); null for one this application does not know.
 */
export function floresFromWhisper(code: string | null | undefined): string | null {
  let value = (code ?? "").trim().toLowerCase();
  const token = /^<\|([a-z]+)\|>$/.exec(value);
  if (token) value = token[1];
  if (!value) return null;
  value = CODE_BY_NAME.get(value) ?? value;
  if (value === "no") value = "nb";
  return bcp47ToFlores(value) ?? null;
}
