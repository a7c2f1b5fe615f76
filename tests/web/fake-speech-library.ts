// A stand-in for the model library as the speech module uses it: `pipeline` walks a model's
// files through the custom cache the way the library does (match, else download and put,
// with put's failures swallowed, then "done" to the progress callback), builds a session
// from each model file's bytes, and answers a recogniser that reads scripted text. Like the
// library, it keeps the first session it ever built and makes every later one wait on it,
// so a session built from bad bytes fails every load after it.

import type { DecodedAudio, MicCapture, Recogniser, SpeechLibrary, SpeechPlatform } from "../../web/media/speech/speech";
import { createGpuGate } from "../../web/media/speech/gpu-gate";
import type { StorageEnv } from "../../web/media/store/model-store";

export const LAYOUT: Record<string, number> = {
  "config.json": 40,
  "tokenizer.json": 120,
  "onnx/encoder_model.onnx": 300,
  "onnx/decoder_model_merged.onnx": 500,
  "onnx/encoder_model_quantized.onnx": 90,
  "onnx/decoder_model_merged_quantized.onnx": 140,
};

const LANGS = { "<|en|>": 10, "<|es|>": 11, "<|de|>": 12 };

export interface Download {
  modelId: string;
  path: string;
}

export interface FakeLibraryOptions {
  /** Files answered with an HTML page. */
  html?: string[];
  /** Files the hub does not have (the library fails on the first missing one). */
  missing?: string[];
  /** The language the recogniser finds most likely. */
  language?: "en" | "es" | "de";
}

export function fakeLibrary(options: FakeLibraryOptions = {}) {
  const downloads: Download[] = [];
  const pipelines: { model: string; dtype: unknown; device: unknown; gpuHidden: boolean }[] = [];
  const calls: { length: number; options: Record<string, unknown> | undefined }[] = [];
  const gpuTarget: { gpu?: unknown } = {};
  let settings = { ...options };
  let firstSession: Promise<void> | undefined;

  const library: SpeechLibrary = {
    env: {
      allowLocalModels: true,
      useBrowserCache: true,
      useCustomCache: false,
      customCache: null,
      remoteHost: "https://hub.example/",
      backends: { onnx: { wasm: {} } },
    },
    Tensor: class {
      constructor(
        readonly type: string,
        readonly data: unknown,
        readonly dims: number[],
      ) {}
    } as unknown as SpeechLibrary["Tensor"],
    async pipeline(_task, model, opts) {
      pipelines.push({ model, dtype: opts.dtype, device: opts.device, gpuHidden: "gpu" in gpuTarget && gpuTarget.gpu === undefined });
      const cache = library.env.customCache as { match(u: string): Promise<unknown>; put(u: string, r: Response): Promise<void> };
      const quantised = opts.dtype === "q8";
      const files = Object.keys(LAYOUT).filter((p) => !p.endsWith(".onnx") || p.includes("_quantized") === quantised);
      const progress = opts.progress_callback as ((event: { status: string; file: string }) => void) | undefined;
      const notModels = new Set<string>();
      // The library fetches the files side by side: one failing does not stop the others.
      let failure: unknown;
      for (const path of files) {
        try {
          const url = `${library.env.remoteHost}${model}/resolve/main/${path}`;
          if (!(await cache.match(url))) {
            if (settings.missing?.includes(path)) throw new Error(`Could not locate file: "${url}".`);
            downloads.push({ modelId: model, path });
            const html = settings.html?.includes(path);
            if (html) notModels.add(path);
            const body = new Uint8Array(html ? 12 : LAYOUT[path]).fill(7);
            const response = new Response(body, {
              headers: { "Content-Type": html ? "text/html" : "application/octet-stream", "Content-Length": String(body.length) },
            });
            // The library goes on when a cache cannot store a file.
            await cache.put(url, response).catch(() => undefined);
          }
          progress?.({ status: "done", file: path });
          if (!path.endsWith(".onnx")) continue;
          if (firstSession) await firstSession;
          const session = notModels.has(path)
            ? Promise.reject(new Error("Can't create a session: protobuf parsing failed."))
            : Promise.resolve();
          firstSession ??= session;
          await session;
        } catch (error) {
          failure ??= error;
        }
      }
      if (failure) throw failure;
      const recogniser = (async (audio: Float32Array, callOptions?: Record<string, unknown>) => {
        calls.push({ length: audio.length, options: callOptions });
        if (callOptions?.return_timestamps) return { text: "x", chunks: [{ text: " words ", timestamp: [1, 3] }] };
        return { text: " clip text " };
      }) as Recogniser;
      const language = settings.language ?? "en";
      recogniser.processor = async (audio) => ({ input_features: { length: audio.length } });
      recogniser.model = Object.assign(
        async () => {
          const data = new Float32Array(20);
          data[LANGS[`<|${language}|>`]] = 5;
          return { logits: { dims: [1, 1, 20], data } };
        },
        { generation_config: { decoder_start_token_id: 1, lang_to_id: LANGS } },
      );
      return recogniser;
    },
  };

  return {
    library,
    downloads,
    pipelines,
    calls,
    gpuTarget,
    set(next: FakeLibraryOptions) {
      settings = { ...next };
    },
  };
}

export function fakePlatform(
  storage: StorageEnv,
  fake: ReturnType<typeof fakeLibrary>,
  extra: Partial<SpeechPlatform> = {},
): SpeechPlatform {
  return {
    storage,
    importLibrary: async () => fake.library,
    gpu: createGpuGate(fake.gpuTarget),
    requestGpuAdapter: async () => null,
    toResponse: (file) => new Response(file as Blob),
    decodeAudio: async (bytes): Promise<DecodedAudio> => {
      const view = new Float32Array(bytes);
      return { sampleRate: 16000, channels: [view] };
    },
    openMicrophone: async (): Promise<MicCapture> => ({ stop: async () => null, cancel: () => undefined }),
    hasAudioDecoding: true,
    hasWebAssembly: true,
    setTimer: (callback, ms) => {
      const id = setTimeout(callback, ms);
      return () => clearTimeout(id);
    },
    ...extra,
  };
}
