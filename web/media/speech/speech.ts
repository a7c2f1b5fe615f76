// On-device speech recognition: installing and loading the Whisper models through the model
// library, recognising files window by window, and voice clips from the microphone.
// Everything the page provides (storage, the library, audio decoding, the microphone) comes
// in through a `SpeechPlatform`, so this module stays pure.

import { createDownloadCache, stopAtFailedFile, type LibraryCache } from "../store/download-cache";
import { newManifest } from "../store/manifest";
import { hasModelStorage } from "../store/model-storage";
import {
  ManifestRecorder,
  modelStoreState,
  openModelStore,
  readManifest,
  type StorageEnv,
  type StoredFile,
} from "../store/model-store";
import { diagnose } from "./diagnostics";
import type { GpuGate } from "./gpu-gate";
import {
  CHUNK_LENGTH_S,
  FIRST_WINDOW_S,
  MIN_SAMPLES,
  NO_PIPELINE_MESSAGE,
  NO_STORE_MESSAGE,
  SAMPLE_RATE,
  SILENT_MESSAGE,
  SPEECH_MODELS,
  STRIDE_LENGTH_S,
  STT_WEBGPU_WARMUP_MS,
  UNDECODABLE_MESSAGE,
  appendSegments,
  chunksToSegments,
  downloadFraction,
  floresFromWhisper,
  preferredSpeechModel,
  recognitionWindows,
  resampleTo16k,
  speechMessages,
  speechStoreName,
  sttWasmThreads,
  whisperLanguage,
  type SpeechModelKey,
  type SpeechSegment,
} from "./speech-logic";

export type Progress = (text: string, fraction: number) => void;

/** The recogniser the library answers: a function of samples, with its parts attached. */
export interface Recogniser {
  (audio: Float32Array, options?: Record<string, unknown>): Promise<unknown>;
  model?: RecogniserModel;
  processor?: (audio: Float32Array) => Promise<{ input_features: unknown }>;
  dispose?: () => Promise<void>;
}

export interface RecogniserModel {
  (inputs: Record<string, unknown>): Promise<{ logits?: { dims: number[]; data: ArrayLike<number> } }>;
  generation_config?: { decoder_start_token_id?: number; lang_to_id?: Record<string, number> };
}

export interface SpeechLibrary {
  env: {
    allowLocalModels: boolean;
    useBrowserCache: boolean;
    useCustomCache: boolean;
    customCache: unknown;
    remoteHost: string;
    backends: { onnx: { wasm?: Record<string, unknown> } };
  };
  pipeline(task: string, model: string, options: Record<string, unknown>): Promise<Recogniser>;
  Tensor: new (type: string, data: unknown, dims: number[]) => unknown;
}

export interface DecodedAudio {
  sampleRate: number;
  channels: Float32Array[];
}

export interface MicCapture {
  /** Stops and answers the recorded bytes with their type, or null when nothing was recorded. */
  stop(): Promise<{ bytes: ArrayBuffer; type: string } | null>;
  cancel(): void;
}

export interface SpeechPlatform {
  storage: StorageEnv;
  importLibrary(): Promise<SpeechLibrary>;
  gpu: GpuGate;
  /** The GPU adapter, when the web view has one (asked with the GPU visible). */
  requestGpuAdapter(): Promise<unknown>;
  deviceMemory?: number;
  hardwareConcurrency?: number;
  /** Where the library downloads from, when not its default hub. */
  hubUrl?: string;
  /** The runtime's WebAssembly files inside the application. */
  wasmPaths?: unknown;
  toResponse(file: StoredFile): unknown;
  decodeAudio(bytes: ArrayBuffer): Promise<DecodedAudio>;
  openMicrophone(): Promise<MicCapture>;
  hasAudioDecoding: boolean;
  hasWebAssembly: boolean;
  setTimer(callback: () => void, ms: number): () => void;
}

export interface Signal {
  readonly aborted: boolean;
}

export function abortError(): Error {
  const error = new Error("aborted");
  error.name = "AbortError";
  return error;
}

function checkSignal(signal: Signal | undefined): void {
  if (signal?.aborted) throw abortError();
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The language token a recogniser finds most likely after the start token. */
export function mostLikelyLanguage(logits: ArrayLike<number>, langToId: Record<string, number>): string | null {
  let best: string | null = null;
  let bestScore = -Infinity;
  for (const [token, id] of Object.entries(langToId)) {
    const score = logits[id];
    if (typeof score === "number" && score > bestScore) {
      bestScore = score;
      best = token;
    }
  }
  const code = best ? /^<\|(.+)\|>$/.exec(best)?.[1] : undefined;
  return code ?? null;
}

export interface SpeechService {
  preferredKey(): SpeechModelKey;
  installSpeechModel(key?: SpeechModelKey, progress?: Progress): Promise<void>;
  getSpeechModel(key?: SpeechModelKey, progress?: Progress): Promise<Recogniser>;
  speechModelState(key: SpeechModelKey): Promise<"installed" | "partial" | "absent">;
  transcribeFile(
    file: { arrayBuffer(): Promise<ArrayBuffer> },
    options?: {
      language?: string;
      onProgress?: (report: { phase: "decode" | "transcribe"; pct: number; partialSegments?: SpeechSegment[] }) => void;
      signal?: Signal;
      model?: SpeechModelKey;
    },
  ): Promise<{ segments: SpeechSegment[]; language: string }>;
  transcribeClip(samples: Float32Array, languageTag?: string, progress?: Progress, key?: SpeechModelKey): Promise<ClipResult>;
  startRecording(languageTag?: string, progress?: Progress, key?: SpeechModelKey): Promise<Recording>;
  canTranscribeFiles(): boolean;
  decodeMono(file: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<Float32Array>;
}

export interface ClipResult {
  text: string;
  detectedFlores: string | null;
}

export interface Recording {
  cancel(): void;
  stop(): Promise<ClipResult>;
}

export function createSpeechService(platform: SpeechPlatform): SpeechService {
  let loaded: { key: SpeechModelKey; recogniser: Recogniser } | undefined;
  let loading: { key: SpeechModelKey; promise: Promise<Recogniser> } | undefined;

  const preferredKey = () => preferredSpeechModel(platform.deviceMemory);

  async function loadSpeechModel(key: SpeechModelKey, report: Progress): Promise<Recogniser> {
    // The library fetches files side by side: one that is still arriving when another has
    // failed must not draw over the failure.
    let settled = false;
    const progress: Progress = (text, fraction) => {
      if (!settled) report(text, fraction);
    };
    try {
      return await loadWithProgress(key, progress);
    } finally {
      settled = true;
    }
  }

  async function loadWithProgress(key: SpeechModelKey, progress: Progress): Promise<Recogniser> {
    const model = SPEECH_MODELS[key];
    const store = await openModelStore(speechStoreName(key), platform.storage);
    if (!store) throw new Error(NO_STORE_MESSAGE);
    const manifest = (await readManifest(store, model.id)) ?? newManifest(model.id);
    const wasComplete = manifest.complete;
    const recorder = new ManifestRecorder(store, manifest);
    const downloading = "Downloading the speech model…";
    progress(wasComplete ? "Loading the speech model…" : downloading, 0.05);

    let hold = platform.gpu.hide();
    const library = await platform.importLibrary().catch((error) => {
      hold.release();
      throw error;
    });
    const env = library.env;
    const previous = env.customCache as Partial<LibraryCache> | null;
    const cache = createDownloadCache({
      modelId: model.id,
      store,
      recorder,
      fallback: previous,
      toResponse: platform.toResponse,
      messages: speechMessages,
      onBytes: (bytes) => {
        if (!wasComplete) progress(downloading, downloadFraction(bytes, model.approxMB));
      },
    });
    try {
      env.allowLocalModels = false;
      env.useBrowserCache = false;
      env.useCustomCache = true;
      env.customCache = cache;
      if (platform.hubUrl) env.remoteHost = platform.hubUrl.endsWith("/") ? platform.hubUrl : `${platform.hubUrl}/`;
      const wasm = (env.backends.onnx.wasm ??= {});
      wasm.numThreads = sttWasmThreads(platform.hardwareConcurrency);
      wasm.proxy = true;
      if (platform.wasmPaths) wasm.wasmPaths = platform.wasmPaths;

      let recogniser: Recogniser | undefined;
      let lastError: unknown;
      // A load counts as good only when the library made a pipeline and no file it fetched
      // failed on the way into the store (the library itself would go on without it).
      const attempt = async (dtype: string, device: string) => {
        cache.startAttempt();
        const made = await library.pipeline("automatic-speech-recognition", model.id, {
          dtype,
          device,
          progress_callback: stopAtFailedFile(cache),
        });
        const failure = cache.firstFailure();
        if (failure) {
          await made.dispose?.().catch(() => undefined);
          throw failure;
        }
        return made;
      };

      if (model.preferWebgpu) {
        hold.release();
        try {
          const adapter = await platform.requestGpuAdapter();
          if (adapter) {
            progress("Preparing the speech model (GPU)…", 0.88);
            const made = await attempt(model.dtypeLadder[0], "webgpu");
            await warmUp(made);
            recogniser = made;
          }
        } catch (error) {
          lastError = cache.firstFailure() ?? error;
          diagnose("[stt] GPU recogniser failed, using WebAssembly:", errorText(error));
        } finally {
          hold = platform.gpu.hide();
        }
      }
      if (!recogniser) {
        for (const dtype of model.dtypeLadder) {
          progress("Preparing the speech model…", 0.88);
          try {
            recogniser = await attempt(dtype, "wasm");
            break;
          } catch (error) {
            lastError = cache.firstFailure() ?? error;
          }
        }
      }
      if (!recogniser) {
        // Files still arriving land (or fail) before the failure is reported, so a retry
        // finds them verified and never writes a file one of them is still writing.
        await cache.idle();
        await recorder.settled();
      }
      if (!recogniser) throw lastError instanceof Error ? lastError : new Error(lastError ? String(lastError) : NO_PIPELINE_MESSAGE);
      await recorder.settled();
      if (!recorder.manifest.complete && cache.allVerified()) await recorder.markComplete();
      progress("", 1);
      return recogniser;
    } finally {
      hold.release();
      if (env.customCache === cache) env.customCache = previous;
    }
  }

  async function warmUp(recogniser: Recogniser): Promise<void> {
    let stopTimer = () => undefined as void;
    const timeout = new Promise<never>((_, reject) => {
      stopTimer = platform.setTimer(
        () => reject(new Error(`webgpu warm-up exceeded ${STT_WEBGPU_WARMUP_MS}ms`)),
        STT_WEBGPU_WARMUP_MS,
      );
    });
    try {
      await Promise.race([recogniser(new Float32Array(SAMPLE_RATE), { task: "transcribe", language: "en" }), timeout]);
    } finally {
      stopTimer();
    }
  }

  function getSpeechModel(key: SpeechModelKey = preferredKey(), progress: Progress = () => undefined): Promise<Recogniser> {
    if (loaded?.key === key) return Promise.resolve(loaded.recogniser);
    if (loading?.key === key) return loading.promise;
    loaded = undefined;
    const promise = loadSpeechModel(key, progress).then(
      (recogniser) => {
        if (loading?.promise === promise) {
          loaded = { key, recogniser };
          loading = undefined;
        }
        return recogniser;
      },
      (error) => {
        if (loading?.promise === promise) loading = undefined;
        throw error;
      },
    );
    loading = { key, promise };
    return promise;
  }

  async function detectLanguage(library: SpeechLibrary | undefined, recogniser: Recogniser, samples: Float32Array): Promise<string | null> {
    const model = recogniser.model;
    const config = model?.generation_config;
    if (!library || !model || !recogniser.processor || !config?.lang_to_id || config.decoder_start_token_id === undefined) return null;
    const { input_features } = await recogniser.processor(samples.subarray(0, FIRST_WINDOW_S * SAMPLE_RATE));
    const start = new library.Tensor("int64", BigInt64Array.of(BigInt(config.decoder_start_token_id)), [1, 1]);
    const output = await model({ input_features, decoder_input_ids: start });
    const logits = output.logits;
    if (!logits) return null;
    const vocab = logits.dims[logits.dims.length - 1];
    const data = logits.data;
    const row = Array.prototype.slice.call(data, data.length - vocab) as number[];
    return mostLikelyLanguage(row, config.lang_to_id);
  }

  // Detection is an improvement over the library's fixed English: when it fails, say so in
  // the console and let the library decide as before.
  async function detectOrNone(recogniser: Recogniser, samples: Float32Array): Promise<string | null> {
    try {
      return await detectLanguage(await platform.importLibrary(), recogniser, samples);
    } catch (error) {
      diagnose("[stt] language detection failed:", errorText(error));
      return null;
    }
  }

  async function decodeMono(file: { arrayBuffer(): Promise<ArrayBuffer> }): Promise<Float32Array> {
    let decoded: DecodedAudio;
    try {
      decoded = await platform.decodeAudio(await file.arrayBuffer());
    } catch {
      throw new Error(UNDECODABLE_MESSAGE);
    }
    return resampleTo16k(mixToMono(decoded.channels), decoded.sampleRate);
  }

  async function transcribeClip(samples: Float32Array, languageTag?: string, progress?: Progress, key?: SpeechModelKey): Promise<ClipResult> {
    const recogniser = await getSpeechModel(key, progress);
    let lang = languageTag ? whisperLanguage(languageTag) : undefined;
    let detected: string | null = null;
    if (!lang) {
      detected = await detectOrNone(recogniser, samples);
      lang = detected ?? undefined;
    }
    let answer: unknown;
    try {
      answer = await recogniser(samples, { task: "transcribe", ...(lang ? { language: lang } : {}) });
    } catch {
      answer = await recogniser(samples);
    }
    const texts = (Array.isArray(answer) ? answer : [answer]).map((a) => String((a as { text?: unknown })?.text ?? ""));
    return { text: texts.join(" ").trim(), detectedFlores: languageTag ? null : floresFromWhisper(detected) };
  }

  return {
    preferredKey,
    getSpeechModel,
    decodeMono,
    transcribeClip,

    async installSpeechModel(key = preferredKey(), progress = () => undefined) {
      if (!hasModelStorage(platform.storage)) throw new Error(NO_STORE_MESSAGE);
      await getSpeechModel(key, progress);
    },

    async speechModelState(key) {
      const store = await openModelStore(speechStoreName(key), platform.storage);
      return modelStoreState(store, SPEECH_MODELS[key].id);
    },

    async transcribeFile(file, options = {}) {
      const { signal, onProgress } = options;
      checkSignal(signal);
      onProgress?.({ phase: "decode", pct: 0 });
      const samples = await decodeMono(file);
      onProgress?.({ phase: "decode", pct: 100 });
      checkSignal(signal);
      if (samples.length < MIN_SAMPLES) throw new Error(SILENT_MESSAGE);
      const recogniser = await getSpeechModel(options.model);
      checkSignal(signal);

      let lang = options.language ? whisperLanguage(options.language) : undefined;
      // Detected once from the first window and handed to every window, so a long file is
      // not recognised as English just because no language was named.
      if (!lang) lang = (await detectOrNone(recogniser, samples)) ?? undefined;
      checkSignal(signal);
      let reported = lang ?? "";

      const segments: SpeechSegment[] = [];
      let lastEnd = 0;
      for (const window of recognitionWindows(samples.length)) {
        checkSignal(signal);
        const startMs = Math.round((window.start / SAMPLE_RATE) * 1000);
        const endMs = Math.round((window.end / SAMPLE_RATE) * 1000);
        const audio = samples.subarray(window.start, window.end);
        const chunking = { return_timestamps: true, chunk_length_s: CHUNK_LENGTH_S, stride_length_s: STRIDE_LENGTH_S };
        let answer: { chunks?: { text?: unknown; timestamp?: unknown; language?: unknown }[]; language?: unknown };
        try {
          answer = (await recogniser(audio, {
            task: "transcribe",
            ...(lang ? { language: lang } : { return_language: true }),
            ...chunking,
          })) as typeof answer;
        } catch {
          answer = (await recogniser(audio, chunking)) as typeof answer;
        }
        checkSignal(signal);
        if (!reported) {
          const found = answer.chunks?.[0]?.language ?? answer.language;
          if (typeof found === "string") reported = found;
        }
        lastEnd = appendSegments(segments, chunksToSegments(answer.chunks ?? [], startMs, endMs), lastEnd);
        onProgress?.({
          phase: "transcribe",
          pct: Math.min(100, Math.round((window.end / samples.length) * 100)),
          partialSegments: segments.map((s) => ({ ...s })),
        });
      }
      return { segments, language: reported };
    },

    async startRecording(languageTag, progress = () => undefined, key) {
      // The model loads while the user talks; a failure shows when the recording stops.
      const model = getSpeechModel(key);
      model.catch(() => undefined);
      const capture = await platform.openMicrophone();
      return {
        cancel: () => capture.cancel(),
        async stop() {
          const recorded = await capture.stop();
          if (!recorded) return { text: "", detectedFlores: null };
          progress("Transcribing on your device…", 0.95);
          let decoded: DecodedAudio;
          try {
            decoded = await platform.decodeAudio(recorded.bytes);
          } catch {
            throw new Error(UNDECODABLE_MESSAGE);
          }
          const samples = resampleTo16k(decoded.channels[0] ?? new Float32Array(0), decoded.sampleRate);
          await model;
          const result = await transcribeClip(samples, languageTag, undefined, key);
          progress("", 1);
          return result;
        },
      };
    },

    canTranscribeFiles: () => platform.hasAudioDecoding && hasModelStorage(platform.storage) && platform.hasWebAssembly,
  };
}

/** One channel as it is; several averaged sample by sample. */
export function mixToMono(channels: readonly Float32Array[]): Float32Array {
  if (channels.length === 0) return new Float32Array(0);
  if (channels.length === 1) return channels[0];
  const length = Math.min(...channels.map((c) => c.length));
  const out = new Float32Array(length);
  for (let i = 0; i < length; i++) {
    let sum = 0;
    for (const channel of channels) sum += channel[i];
    out[i] = sum / channels.length;
  }
  return out;
}
