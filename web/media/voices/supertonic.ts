// The Supertonic voice: one multilingual pack of four ONNX models (duration predictor, text
// encoder, vector estimator, vocoder) run with ONNX Runtime Web on WebAssembly. Text goes
// in chunk by chunk; each chunk is normalised, turned into character ids, given durations,
// denoised from a random latent in a few steps and voiced.

import { strFromU8 } from "fflate";

import type { VoiceEntry } from "./catalog";
import type { HttpResponseLike, VoiceCache } from "./voice-cache";

export const SUPERTONIC_FILES: readonly string[] = Object.freeze([
  "onnx/tts.json",
  "onnx/unicode_indexer.json",
  "onnx/duration_predictor.onnx",
  "onnx/text_encoder.onnx",
  "onnx/vector_estimator.onnx",
  "onnx/vocoder.onnx",
  "voice_styles/F1.json",
]);

export const SUPERTONIC_STEPS = 4;
export const SUPERTONIC_SPEED = 1.05;
const CHUNK_PAUSE_S = 0.3;
const DEFAULT_RATE = 44100;
const CHUNK_LIMIT = 300;
/** Scripts without spaces between words run long per character; their chunks are shorter. */
const SHORT_CHUNK_LIMIT = 120;
const SHORT_CHUNK_LANGS = new Set(["ko", "ja"]);

export const SUPERTONIC_LANGS: readonly string[] = Object.freeze(
  "en ko ja ar bg cs da de el es et fi fr hi hr hu id it lt lv nl pl pt ro ru sk sl sv tr uk vi na".split(" "),
);

// ---- the part of ONNX Runtime Web used here ----

export interface OrtTensor {
  readonly type: string;
  readonly data: ArrayLike<number | bigint>;
  readonly dims: readonly number[];
}

export interface OrtSession {
  run(feeds: Record<string, OrtTensor>): Promise<Record<string, OrtTensor>>;
}

export interface OrtLike {
  InferenceSession: { create(model: Uint8Array, options: { executionProviders: string[] }): Promise<OrtSession> };
  Tensor: new (type: string, data: Float32Array | BigInt64Array, dims: number[]) => OrtTensor;
}

export interface SupertonicConfig {
  readonly sampleRate: number;
  readonly baseChunkSize: number;
  readonly chunkCompressFactor: number;
  readonly latentDim: number;
}

export interface SupertonicModel {
  readonly config: SupertonicConfig;
  /** Character table indexed by code point. */
  readonly indexer: readonly number[];
  readonly durationPredictor: OrtSession;
  readonly textEncoder: OrtSession;
  readonly vectorEstimator: OrtSession;
  readonly vocoder: OrtSession;
  readonly styleTtl: OrtTensor;
  readonly styleDp: OrtTensor;
}

export interface SynthOutput {
  readonly audio: Float32Array;
  readonly sampling_rate: number;
}

export type Synthesiser = ((text: string) => Promise<SynthOutput>) & { readonly backend: string };

// ---- text ----

/** Chunks of at most `limit` characters, cut after sentence ends where the text allows. */
export function chunkText(text: string, limit: number): string[] {
  const clean = text.replace(/\s+/g, " ").trim();
  if (clean.length <= limit) return [clean];
  const sentences = clean.split(/(?<=[.!?。！？])\s+/);
  const packed: string[] = [];
  let current = "";
  for (const sentence of sentences) {
    if (!current) current = sentence;
    else if (current.length + 1 + sentence.length <= limit) current += " " + sentence;
    else {
      packed.push(current);
      current = sentence;
    }
  }
  if (current) packed.push(current);
  const chunks: string[] = [];
  for (const chunk of packed) {
    for (let at = 0; at < chunk.length; at += limit) chunks.push(chunk.slice(at, at + limit));
  }
  return chunks;
}

export function chunkLimit(lang: string): number {
  return SHORT_CHUNK_LANGS.has(lang) ? SHORT_CHUNK_LIMIT : CHUNK_LIMIT;
}

const EMOJI =
  /[\u{1F600}-\u{1F64F}\u{1F300}-\u{1F5FF}\u{1F680}-\u{1F6FF}\u{1F700}-\u{1F77F}\u{1F780}-\u{1F7FF}\u{1F800}-\u{1F8FF}\u{1F900}-\u{1F9FF}\u{1FA00}-\u{1FA6F}\u{1FA70}-\u{1FAFF}\u{2600}-\u{26FF}\u{2700}-\u{27BF}\u{1F1E6}-\u{1F1FF}]/gu;
const CLOSING = /[.!?;:,'")\]}…。」』】〉》›»]$/u;

function collapseRepeats(text: string, pair: string, single: string): string {
  let out = text;
  while (out.includes(pair)) out = out.split(pair).join(single);
  return out;
}

/** The text as the model was trained to read it, wrapped in its language's tags. */
export function normalizeForSupertonic(text: string, lang: string): string {
  if (!SUPERTONIC_LANGS.includes(lang)) {
    throw new Error(`supertonic: unsupported language '${lang}'. Available: ${SUPERTONIC_LANGS.join(", ")}`);
  }
  let t = text.normalize("NFKD").replace(EMOJI, "");
  // NFKD has already turned the non-breaking hyphen (U+2011) into U+2010.
  t = t
    .replace(/[\u2010\u2011\u2013\u2014]/g, "-")
    .replace(/_/g, " ")
    .replace(/[\u201C\u201D]/g, '"')
    .replace(/[\u2018\u2019\u00B4`]/g, "'")
    .replace(/[[\]|/#\u2192\u2190]/g, " ")
    .replace(/[\u2665\u2606\u2661\u00A9\\]/g, "")
    .replace(/@/g, " at ")
    .replace(/e\.g\.,/g, "for example, ")
    .replace(/i\.e\.,/g, "that is, ")
    .replace(/ +(?=[,.!?;:'])/g, "");
  t = collapseRepeats(t, '""', '"');
  t = collapseRepeats(t, "''", "'");
  t = collapseRepeats(t, "``", "`");
  t = t.replace(/\s+/g, " ").trim();
  if (!CLOSING.test(t)) t += ".";
  return `<${lang}>${t}</${lang}>`;
}

/** One id per UTF-16 position: the table's entry for the code point there, -1 past its end. */
export function textIds(text: string, indexer: readonly number[]): number[] {
  const ids: number[] = [];
  for (let i = 0; i < text.length; i++) {
    const code = text.codePointAt(i) ?? 0;
    ids.push(code < indexer.length ? indexer[code] : -1);
  }
  return ids;
}

/** Latent frames for a duration in seconds: samples rounded up to whole chunks. */
export function latentFrames(durationS: number, sampleRate: number, chunk: number): number {
  return Math.floor((Math.floor(durationS * sampleRate) + chunk - 1) / chunk);
}

/** Standard normal values by Box–Muller; the first uniform is kept away from 0. */
export function gaussianNoise(count: number, random: () => number = Math.random): Float32Array {
  const out = new Float32Array(count);
  for (let i = 0; i < count; i += 2) {
    const u1 = Math.max(0.0001, random());
    const u2 = random();
    const r = Math.sqrt(-2 * Math.log(u1));
    out[i] = r * Math.cos(2 * Math.PI * u2);
    if (i + 1 < count) out[i + 1] = r * Math.sin(2 * Math.PI * u2);
  }
  return out;
}

// ---- synthesis ----

function output(outputs: Record<string, OrtTensor>, name: string): OrtTensor {
  const tensor = outputs[name];
  if (!tensor) throw new Error(`supertonic: the model gave no ${name}`);
  return tensor;
}

export function supertonicSynth(
  ort: OrtLike,
  model: SupertonicModel,
  entry: Pick<VoiceEntry, "engineLang">,
  random: () => number = Math.random,
): Synthesiser {
  const lang = entry.engineLang ?? "en";
  const { sampleRate, baseChunkSize, chunkCompressFactor, latentDim } = model.config;
  const chunkSize = baseChunkSize * chunkCompressFactor;
  const depth = latentDim * chunkCompressFactor;

  // A runtime with a proxy worker takes each feed's buffer; every run gets its own copies,
  // so a tensor used by more than one run (styles, masks, the embedding) stays readable.
  const copy = (t: OrtTensor) =>
    new ort.Tensor(t.type, (t.data as Float32Array | BigInt64Array).slice(), [...t.dims]);
  const run = async (session: OrtSession, feeds: Record<string, OrtTensor>, name: string) => {
    const copies: Record<string, OrtTensor> = {};
    for (const [key, tensor] of Object.entries(feeds)) copies[key] = copy(tensor);
    return output(await session.run(copies), name);
  };

  const speakChunk = async (chunk: string): Promise<Float32Array> => {
    const normalised = normalizeForSupertonic(chunk, lang);
    const ids = textIds(normalised, model.indexer);
    const n = ids.length;
    const textIdsTensor = new ort.Tensor("int64", BigInt64Array.from(ids, (id) => BigInt(id)), [1, n]);
    const textMask = new ort.Tensor("float32", new Float32Array(n).fill(1), [1, 1, n]);

    const predicted = await run(model.durationPredictor, { text_ids: textIdsTensor, style_dp: model.styleDp, text_mask: textMask }, "duration");
    const durations = Array.from(predicted.data, (d) => Number(d) / SUPERTONIC_SPEED);
    const textEmb = await run(model.textEncoder, { text_ids: textIdsTensor, style_ttl: model.styleTtl, text_mask: textMask }, "text_emb");

    const length = latentFrames(Math.max(...durations), sampleRate, chunkSize);
    const mask = new Float32Array(length);
    mask.fill(1, 0, Math.min(length, latentFrames(durations[0], sampleRate, chunkSize)));
    const latentMask = new ort.Tensor("float32", mask, [1, 1, length]);
    let latent = new ort.Tensor("float32", gaussianNoise(depth * length, random), [1, depth, length]);
    const totalStep = new ort.Tensor("float32", Float32Array.of(SUPERTONIC_STEPS), [1]);
    for (let step = 0; step < SUPERTONIC_STEPS; step++) {
      latent = await run(
        model.vectorEstimator,
        {
          noisy_latent: latent,
          text_emb: textEmb,
          style_ttl: model.styleTtl,
          latent_mask: latentMask,
          text_mask: textMask,
          current_step: new ort.Tensor("float32", Float32Array.of(step), [1]),
          total_step: totalStep,
        },
        "denoised_latent",
      );
    }
    const wav = await run(model.vocoder, { latent }, "wav_tts");
    return Float32Array.from(wav.data, Number);
  };

  const synth = async (text: string): Promise<SynthOutput> => {
    const parts: Float32Array[] = [];
    for (const chunk of chunkText(text, chunkLimit(lang))) parts.push(await speakChunk(chunk));
    if (parts.length === 1) return { audio: parts[0], sampling_rate: sampleRate };
    const pause = Math.floor(CHUNK_PAUSE_S * sampleRate);
    const audio = new Float32Array(parts.reduce((sum, p) => sum + p.length, 0) + pause * (parts.length - 1));
    let at = 0;
    parts.forEach((part, i) => {
      if (i > 0) at += pause;
      audio.set(part, at);
      at += part.length;
    });
    return { audio, sampling_rate: sampleRate };
  };
  return Object.assign(synth, { backend: "wasm" });
}

// ---- loading ----

export type FileResponse = HttpResponseLike;

/** The download cache the voice service hands over: stored copies, verified on the way in. */
export type DownloadCache = Pick<VoiceCache, "match" | "put">;

export interface SupertonicLoadOptions {
  /** The model hub's origin, e.g. "https://hub.example". */
  readonly hubHost: string;
  readonly loadOrt: () => Promise<Partial<OrtLike>>;
  readonly fetch: (url: string) => Promise<FileResponse>;
}

export function supertonicFileUrl(hubHost: string, modelId: string, file: string): string {
  return `${hubHost.replace(/\/+$/, "")}/${modelId}/resolve/main/${file}`;
}

interface StyleJson {
  data: unknown;
  dims: number[];
}

function flatten(value: unknown, into: number[]): number[] {
  if (Array.isArray(value)) for (const item of value) flatten(item, into);
  else into.push(Number(value));
  return into;
}

function styleTensor(ort: OrtLike, style: StyleJson | undefined, name: string): OrtTensor {
  if (!style || !Array.isArray(style.dims)) throw new Error(`supertonic: voice style has no ${name}`);
  const values = flatten(style.data, []);
  const need = style.dims.reduce((product, d) => product * d, 1);
  if (values.length !== need) {
    throw new Error(`supertonic: voice style has ${values.length} values but dims ${style.dims.join("x")} need ${need}`);
  }
  return new ort.Tensor("float32", Float32Array.from(values), [...style.dims]);
}

export function parseSupertonicConfig(json: unknown): SupertonicConfig {
  const root = (json ?? {}) as { ae?: Record<string, unknown>; ttl?: Record<string, unknown> };
  const positive = (value: unknown) => typeof value === "number" && Number.isFinite(value) && value > 0;
  const required = (section: "ae" | "ttl", key: string): number => {
    const value = root[section]?.[key];
    if (!positive(value)) throw new Error(`supertonic: onnx/tts.json has no ${section}.${key}`);
    return value as number;
  };
  const rate = root.ae?.sample_rate;
  return {
    sampleRate: positive(rate) ? (rate as number) : DEFAULT_RATE,
    baseChunkSize: required("ae", "base_chunk_size"),
    chunkCompressFactor: required("ttl", "chunk_compress_factor"),
    latentDim: required("ttl", "latent_dim"),
  };
}

export async function loadSupertonicVoice(
  modelId: string,
  cache: DownloadCache,
  options: SupertonicLoadOptions,
  entry: VoiceEntry | undefined,
): Promise<Synthesiser> {
  if (!entry) throw new Error("supertonic loader needs the catalog entry (language + pack id)");
  const ortModule = await options.loadOrt();
  if (typeof ortModule.InferenceSession?.create !== "function" || typeof ortModule.Tensor !== "function") {
    throw new Error("supertonic: onnxruntime-web exposed no InferenceSession/Tensor");
  }
  const ort = ortModule as OrtLike;

  const bytes = new Map<string, Uint8Array>();
  for (const file of SUPERTONIC_FILES) {
    const url = supertonicFileUrl(options.hubHost, modelId, file);
    let response = await cache.match(url);
    if (!response) {
      const fetched = await options.fetch(url);
      if (!fetched.ok) throw new Error(`supertonic: ${file} -> HTTP ${fetched.status}`);
      response = fetched.clone();
      await cache.put(url, fetched);
    }
    bytes.set(file, new Uint8Array(await response.arrayBuffer()));
  }
  const json = (file: string): unknown => JSON.parse(strFromU8(bytes.get(file) as Uint8Array));

  const config = parseSupertonicConfig(json("onnx/tts.json"));
  const indexer = json("onnx/unicode_indexer.json");
  if (!Array.isArray(indexer)) throw new Error("supertonic: the character table is not a list");
  const session = (file: string) => ort.InferenceSession.create(bytes.get(file) as Uint8Array, { executionProviders: ["wasm"] });
  // One after the other: each session copies its model into the runtime's memory.
  const durationPredictor = await session("onnx/duration_predictor.onnx");
  const textEncoder = await session("onnx/text_encoder.onnx");
  const vectorEstimator = await session("onnx/vector_estimator.onnx");
  const vocoder = await session("onnx/vocoder.onnx");
  const style = json("voice_styles/F1.json") as { style_ttl?: StyleJson; style_dp?: StyleJson };
  const model: SupertonicModel = {
    config,
    indexer: indexer as number[],
    durationPredictor,
    textEncoder,
    vectorEstimator,
    vocoder,
    styleTtl: styleTensor(ort, style.style_ttl, "style_ttl"),
    styleDp: styleTensor(ort, style.style_dp, "style_dp"),
  };
  return supertonicSynth(ort, model, entry);
}
