// One dub from start to end without the page: transcribe, group the cues into lines, then
// for each line translate, speak and fit it to its slot.

import { throwIfAborted, type SignalLike } from "../../pipeline/index";
import { type FitPlan, type GroupOptions, type TimedSpan, fitToSlot, groupCues, slotLength } from "./timeline";

/** Raised by the voice service's loader when the voice module cannot start. */
export class DubTtsUnavailableError extends Error {
  constructor(message = "the neural voice engine could not start") {
    super(message);
    this.name = "DubTtsUnavailableError";
  }
}

export interface DubGroup {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly index: number;
  readonly slotMs: number;
  readonly translation: string;
  readonly audio: Float32Array;
  readonly sampleRate: number;
  readonly fit: FitPlan;
  readonly warning?: string;
}

export type DubStage = "translating" | "synthesizing" | "fitting";

export interface TranscribeProgress {
  readonly pct?: number;
  readonly partialSegments?: readonly TimedSpan[];
}

export interface DubDeps<Media> {
  transcribe(
    media: Media,
    options: { language?: string; signal?: SignalLike; onProgress?: (report: TranscribeProgress) => void },
  ): Promise<{ segments: readonly TimedSpan[]; language?: string }>;
  segmentsToCues(segments: readonly TimedSpan[]): TimedSpan[];
  /** `language` is the one recognition reported for this run, when it reported one. */
  translate(text: string, signal: SignalLike | undefined, language: string | undefined): Promise<{ text: string; warnings?: readonly string[] }>;
  tts: { synthesize(text: string, voiceId: string, options: { signal?: SignalLike }): Promise<{ audio: Float32Array; sampleRate: number }> };
  voiceId: string;
  releaseTranslation?(): unknown;
}

export interface DubOptions {
  readonly signal?: SignalLike;
  readonly sourceHint?: string;
  readonly groupOptions?: GroupOptions;
  readonly concurrency?: number;
  readonly mediaDurationMs?: number;
  readonly progress?: {
    onTranscribe?(pct: number, cues: TimedSpan[]): void;
    onGroups?(groups: readonly TimedSpan[]): void;
    onStage?(index: number, stage: DubStage): void;
    onGroupDone?(group: DubGroup): void;
  };
}

export interface DubResult {
  readonly language: string | undefined;
  readonly cues: TimedSpan[];
  readonly groups: DubGroup[];
  readonly warnings: string[];
}

export async function dubMedia<Media>(media: Media, deps: DubDeps<Media>, options: DubOptions = {}): Promise<DubResult> {
  const { signal, progress = {} } = options;
  throwIfAborted(signal);
  const heard = await deps.transcribe(media, {
    language: options.sourceHint,
    signal,
    onProgress: (report) => progress.onTranscribe?.(report.pct ?? 0, deps.segmentsToCues(report.partialSegments ?? [])),
  });
  throwIfAborted(signal);
  const language = heard.language || undefined;
  const cues = deps.segmentsToCues(heard.segments);
  const groups = groupCues(cues, options.groupOptions);
  progress.onGroups?.(groups);

  const warnings: string[] = [];
  const done: DubGroup[] = new Array(groups.length);
  let next = 0;
  let translated = 0;
  let failed = false;
  let firstFailure: unknown;

  const work = async (i: number) => {
    const group = groups[i];
    throwIfAborted(signal);
    progress.onStage?.(i, "translating");
    const translation = await deps.translate(group.text, signal, language);
    for (const warning of translation.warnings ?? []) if (!warnings.includes(warning)) warnings.push(warning);
    translated += 1;
    if (translated === groups.length && deps.releaseTranslation) {
      try {
        await deps.releaseTranslation();
      } catch {
        // Only frees memory early; synthesis goes on either way.
      }
    }
    throwIfAborted(signal);
    progress.onStage?.(i, "synthesizing");
    const speech = await deps.tts.synthesize(translation.text, deps.voiceId, { signal });
    throwIfAborted(signal);
    progress.onStage?.(i, "fitting");
    const nextStart = i + 1 < groups.length ? groups[i + 1].startMs : options.mediaDurationMs;
    const slotMs = slotLength(group, nextStart);
    const fitted = fitToSlot(speech.audio, speech.sampleRate, slotMs, i);
    const dubbed: DubGroup = {
      text: group.text,
      startMs: group.startMs,
      endMs: group.endMs,
      index: i,
      slotMs,
      translation: translation.text,
      audio: fitted.audio,
      sampleRate: speech.sampleRate,
      fit: fitted.fit,
      ...(fitted.warning ? { warning: fitted.warning } : {}),
    };
    done[i] = dubbed;
    progress.onGroupDone?.(dubbed);
  };

  const worker = async () => {
    while (!failed && next < groups.length) {
      const i = next++;
      try {
        await work(i);
      } catch (error) {
        if (!failed) firstFailure = error;
        failed = true;
      }
    }
  };
  const workers = Math.max(1, Math.floor(options.concurrency ?? 1) || 1);
  await Promise.all(Array.from({ length: workers }, worker));
  if (failed) throw firstFailure;
  return { language, cues, groups: done, warnings };
}
