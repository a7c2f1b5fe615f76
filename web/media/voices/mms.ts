// MMS voices: one small text-to-speech model per language, run by the model library on
// WebAssembly, its downloads going through the voice's cache.

import type { SpeechLibrary } from "../speech/speech";
import { stopAtFailedFile } from "../store/download-cache";
import { ortWasmProxy, ttsWasmThreads } from "./catalog";
import type { LoadContext, VoiceLoader } from "./neural-tts";
import type { Synthesiser } from "./supertonic";

export type SpeakPipeline = (text: string) => Promise<{ audio: Float32Array; sampling_rate: number }>;

/** The model library as the speech recogniser also sees it; here its speech pipeline. */
export interface TtsLibrary {
  env: SpeechLibrary["env"];
  pipeline(task: string, model: string, options: Record<string, unknown>): Promise<unknown>;
}

/** What the page lends the loader; the speech platform has the same members. */
export interface MmsPlatform {
  importLibrary(): Promise<TtsLibrary>;
  /** Hides the GPU while a model loads, counted across overlapping loads. */
  gpu: { hide(): { release(): void } };
  hardwareConcurrency?: number;
  hubUrl?: string;
  wasmPaths?: unknown;
  /** False outside a browser window, where the library runs on "cpu". */
  inBrowser?: boolean;
}

export const MMS_DTYPES = ["q8", "fp32"] as const;
export const NO_VOICE_PIPELINE = "the voice model could not start";

export function mmsLoader(platform: MmsPlatform): VoiceLoader {
  return async (entry, { cache }: LoadContext): Promise<Synthesiser> => {
    const library = await platform.importLibrary();
    const env = library.env;
    env.allowLocalModels = false;
    env.useBrowserCache = false;
    env.useCustomCache = true;
    env.customCache = cache;
    if (platform.hubUrl) env.remoteHost = platform.hubUrl.endsWith("/") ? platform.hubUrl : `${platform.hubUrl}/`;
    const wasm = (env.backends.onnx.wasm ??= {});
    wasm.numThreads = ttsWasmThreads(platform.hardwareConcurrency ?? 4);
    wasm.proxy = ortWasmProxy();
    if (platform.wasmPaths) wasm.wasmPaths = platform.wasmPaths;

    const device = platform.inBrowser === false ? "cpu" : "wasm";
    const hold = platform.gpu.hide();
    try {
      let lastError: unknown;
      for (const dtype of MMS_DTYPES) {
        try {
          const speak = (await library.pipeline("text-to-speech", entry.modelId, {
            device,
            dtype,
            progress_callback: stopAtFailedFile(cache),
          })) as SpeakPipeline;
          return Object.assign((text: string) => speak(text), { backend: device });
        } catch (error) {
          // A download that failed on its way into the store is not a dtype problem.
          const failure = cache.firstFailure();
          if (failure) throw failure;
          lastError = error;
        }
      }
      throw lastError instanceof Error ? lastError : new Error(lastError ? String(lastError) : NO_VOICE_PIPELINE);
    } finally {
      hold.release();
    }
  };
}
