// Recognised speech shaped into readable subtitle cues, and the files they are saved as.

export interface TimedCue {
  text: string;
  startMs: number;
  endMs: number;
}

export interface CueShaping {
  minDurMs: number;
  maxDurMs: number;
  minGapMs: number;
  tinyChars: number;
  mergeGapMs: number;
}

export const CUE_SHAPING: Readonly<CueShaping> = { minDurMs: 1000, maxDurMs: 7000, minGapMs: 100, tinyChars: 12, mergeGapMs: 300 };

export const CPS_GUIDELINE = 17;

export type ExportKind = "srt" | "vtt" | "txt" | "bilingual";

const SENTENCE_END = /[.!?…。！？]["')\]']?\s/gu;
const CLAUSE_END = /[,;:、，]\s/gu;
const SPACE = /\s/gu;

/** The break position nearest to `target` (the earlier on a tie), or null. */
export function cueSplitPoint(text: string, target: number): number | null {
  for (const kind of [SENTENCE_END, CLAUSE_END, SPACE]) {
    let best: number | null = null;
    for (const match of text.matchAll(kind)) {
      const position = (match.index ?? 0) + match[0].length;
      if (position <= 0 || position >= text.length) continue;
      if (best === null || Math.abs(position - target) < Math.abs(best - target)) best = position;
    }
    if (best !== null) return best;
  }
  return null;
}

export function splitLongCue(cue: TimedCue, maxMs: number): TimedCue[] {
  const duration = cue.endMs - cue.startMs;
  if (duration <= maxMs) return [cue];
  const target = Math.round((cue.text.length * maxMs) / duration);
  const at = cueSplitPoint(cue.text, target);
  if (at === null) return [cue];
  const head = cue.text.slice(0, at).trim();
  const tail = cue.text.slice(at).trim();
  if (!head || !tail) return [cue];
  const split = cue.startMs + Math.round((duration * head.length) / (head.length + tail.length));
  return [
    ...splitLongCue({ text: head, startMs: cue.startMs, endMs: split }, maxMs),
    ...splitLongCue({ text: tail, startMs: split, endMs: cue.endMs }, maxMs),
  ];
}

export function shapeCues(segments: readonly TimedCue[], options: Partial<CueShaping> = {}): TimedCue[] {
  const o = { ...CUE_SHAPING, ...options };
  const normalised = segments
    .map((s) => ({ text: String(s.text ?? "").trim().replace(/\s+/gu, " "), startMs: s.startMs, endMs: s.endMs }))
    .filter((s) => s.text && Number.isFinite(s.startMs) && Number.isFinite(s.endMs) && s.endMs > s.startMs)
    .sort((a, b) => a.startMs - b.startMs);

  const merged: TimedCue[] = [];
  for (const cue of normalised) {
    const previous = merged[merged.length - 1];
    const tiny = cue.text.length <= o.tinyChars || cue.endMs - cue.startMs < o.minDurMs;
    if (
      previous &&
      tiny &&
      cue.startMs - previous.endMs <= o.mergeGapMs &&
      Math.max(previous.endMs, cue.endMs) - previous.startMs <= o.maxDurMs
    ) {
      previous.text = `${previous.text} ${cue.text}`;
      previous.endMs = Math.max(previous.endMs, cue.endMs);
    } else {
      merged.push({ ...cue });
    }
  }

  const cues = merged.flatMap((cue) => splitLongCue(cue, o.maxDurMs));
  for (const cue of cues) {
    if (cue.endMs - cue.startMs > o.maxDurMs) cue.endMs = cue.startMs + o.maxDurMs;
    if (cue.endMs - cue.startMs < o.minDurMs) cue.endMs = cue.startMs + o.minDurMs;
  }
  for (let i = 0; i < cues.length - 1; i++) {
    const next = cues[i + 1].startMs;
    if (cues[i].endMs > next - o.minGapMs) cues[i].endMs = Math.max(cues[i].startMs + 1, next - o.minGapMs);
  }
  return cues;
}

/** Characters per second, one decimal; infinity for a cue without a positive duration. */
export function cueCps(text: string, startMs: number, endMs: number): number {
  const seconds = (endMs - startMs) / 1000;
  if (!(seconds > 0) || !Number.isFinite(seconds)) return Infinity;
  return Math.round((text.replace(/[\r\n]/g, "").length / seconds) * 10) / 10;
}

export function formatTimestamp(ms: number, separator: string): string {
  const total = Math.max(0, Math.round(ms));
  const pad = (n: number, width: number) => String(n).padStart(width, "0");
  const hours = Math.floor(total / 3_600_000);
  const minutes = Math.floor((total % 3_600_000) / 60_000);
  const seconds = Math.floor((total % 60_000) / 1000);
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(seconds, 2)}${separator}${pad(total % 1000, 3)}`;
}

function numbered(cues: readonly TimedCue[], separator: string, textOf: (cue: TimedCue, i: number) => string): string {
  return cues
    .map((cue, i) => `${i + 1}\n${formatTimestamp(cue.startMs, separator)} --> ${formatTimestamp(cue.endMs, separator)}\n${textOf(cue, i)}\n`)
    .join("\n");
}

export function toSrt(cues: readonly TimedCue[]): string {
  return numbered(cues, ",", (cue) => cue.text);
}

export function toVtt(cues: readonly TimedCue[]): string {
  return `WEBVTT\n\n${numbered(cues, ".", (cue) => cue.text)}`;
}

export function toTranscript(cues: readonly TimedCue[]): string {
  return cues.map((cue) => cue.text).join("\n");
}

export function toBilingualSrt(cues: readonly TimedCue[], translations: readonly string[]): string {
  return numbered(cues, ",", (cue, i) => {
    const translated = (translations[i] ?? "").trim();
    return translated ? `${translated}\n${cue.text}` : cue.text;
  });
}

export function subtitleExportKinds(translated: boolean): ExportKind[] {
  return translated ? ["srt", "vtt", "txt", "bilingual"] : ["srt", "vtt", "txt"];
}

export function renderSubtitles(kind: ExportKind, cues: readonly TimedCue[], translations: readonly string[]): string {
  if (kind === "bilingual") return toBilingualSrt(cues, translations);
  const shown = translations.some((t) => t)
    ? cues.map((cue, i) => ({ ...cue, text: translations[i] || cue.text }))
    : cues;
  if (kind === "txt") return toTranscript(shown);
  if (kind === "vtt") return toVtt(shown);
  return toSrt(shown);
}

/** "<stem>[.<tag>|.bilingual].<srt|vtt|txt>"; the stem drops the last extension. */
export function subtitleFileName(name: string, kind: ExportKind, target?: string | null): string {
  const stem = name.replace(/\.[\p{L}\p{N}]+$/u, "") || "subtitles";
  const middle = kind === "bilingual" ? ".bilingual" : target ? `.${target}` : "";
  const extension = kind === "txt" ? "txt" : kind === "vtt" ? "vtt" : "srt";
  return `${stem}${middle}.${extension}`;
}

/** "{m}:{ss.s}" for the cue list. */
export function cueClock(ms: number): string {
  const tenths = Math.round(Math.max(0, ms) / 100);
  const minutes = Math.floor(tenths / 600);
  return `${minutes}:${((tenths % 600) / 10).toFixed(1).padStart(4, "0")}`;
}

export function cpsTooltip(cps: number): string {
  const shown = Number.isFinite(cps) ? String(cps) : "∞";
  return cps > CPS_GUIDELINE
    ? `${shown} characters per second — above the ${CPS_GUIDELINE} cps reading guideline`
    : `${shown} characters per second`;
}
