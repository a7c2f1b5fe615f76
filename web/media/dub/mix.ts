// The dub's mix, rendered offline in one pass: the media's own sound, ducked under every
// dubbed line, with the lines on top at full level.

import { duckingEnvelope, speechIslands } from "./timeline";

// The parts of Web Audio the mix uses, typed here so the module needs no page.
export interface AudioBufferLike {
  readonly numberOfChannels: number;
  readonly sampleRate: number;
  readonly length: number;
  readonly duration: number;
  getChannelData(channel: number): Float32Array;
}

interface AudioParamLike {
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
}

interface AudioNodeLike {
  connect(destination: AudioNodeLike): unknown;
}

interface SourceNodeLike extends AudioNodeLike {
  buffer: AudioBufferLike | null;
  start(when?: number): void;
}

export interface OfflineContextLike {
  readonly destination: AudioNodeLike;
  createBuffer(channels: number, frames: number, sampleRate: number): AudioBufferLike;
  createBufferSource(): SourceNodeLike;
  createGain(): AudioNodeLike & { readonly gain: AudioParamLike };
  startRendering(): Promise<AudioBufferLike>;
}

export type OfflineContextFactory = (channels: number, frames: number, sampleRate: number) => OfflineContextLike;

export interface MixLine {
  readonly startMs: number;
  readonly audio?: Float32Array;
  readonly sampleRate: number;
}

export interface DubMix {
  readonly channels: Float32Array[];
  readonly sampleRate: number;
  readonly totalMs: number;
}

/** The web view's offline renderer, or undefined where it has none. */
export function offlineContextFactory(): OfflineContextFactory | undefined {
  const Ctor = (globalThis as { OfflineAudioContext?: new (channels: number, frames: number, rate: number) => OfflineContextLike })
    .OfflineAudioContext;
  return Ctor ? (channels, frames, rate) => new Ctor(channels, frames, rate) : undefined;
}

export async function mixDub(
  buffer: AudioBufferLike,
  groups: readonly MixLine[],
  makeContext: OfflineContextFactory | undefined = offlineContextFactory(),
): Promise<DubMix> {
  if (!makeContext) throw new Error("this webview has no offline audio rendering");
  const rate = buffer.sampleRate;
  const channels = Math.min(2, Math.max(1, buffer.numberOfChannels));
  const lines = groups.filter((g) => g.audio && g.audio.length > 0 && g.sampleRate > 0);
  const lineEnd = (g: MixLine) => g.startMs + ((g.audio?.length ?? 0) / g.sampleRate) * 1000;
  const totalMs = Math.max(buffer.duration * 1000, ...lines.map(lineEnd));
  const frames = Math.max(1, Math.ceil((totalMs / 1000) * rate));
  const context = makeContext(channels, frames, rate);

  const media = context.createBufferSource();
  media.buffer = buffer;
  const duck = context.createGain();
  duck.gain.setValueAtTime(1, 0);
  for (const point of duckingEnvelope(speechIslands(lines), totalMs)) {
    duck.gain.linearRampToValueAtTime(point.gain, point.timeMs / 1000);
  }
  media.connect(duck);
  duck.connect(context.destination);
  media.start(0);

  for (const line of lines) {
    const audio = line.audio as Float32Array;
    const mono = context.createBuffer(1, audio.length, line.sampleRate);
    mono.getChannelData(0).set(audio);
    const source = context.createBufferSource();
    source.buffer = mono;
    source.connect(context.destination);
    source.start(line.startMs / 1000);
  }

  const rendered = await context.startRendering();
  const out: Float32Array[] = [];
  for (let c = 0; c < rendered.numberOfChannels; c++) out.push(rendered.getChannelData(c));
  return { channels: out, sampleRate: rate, totalMs };
}
