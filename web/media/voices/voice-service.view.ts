// The page's neural voice service, created on first use: the voice store over this web
// view's storage, MMS voices through the model library and Supertonic voices through the
// model runtime, both bundled with the application.

import wasmUrl from "../../../node_modules/onnxruntime-web/dist/ort-wasm-simd-threaded.jsep.wasm?url";
import { pageGpuGate } from "../speech/page-gpu-gate.view";
import { browserStorageEnv } from "../store/browser-env.view";
import { DubTtsUnavailableError } from "../dub/dub-media";
import { mmsLoader, type TtsLibrary } from "./mms";
import { createNeuralTts, voiceStorage, type NeuralTts } from "./neural-tts";
import { loadSupertonicVoice, type OrtLike } from "./supertonic";
import type { FallbackCache, HttpResponseLike } from "./voice-cache";

/** The public model hub; tests point the page at a stand-in one. */
export const MODEL_HUB = "https://huggingface.co";

let service: Promise<NeuralTts> | undefined;

function hubUrl(): string {
  const hub = (globalThis as { __PARLOWEN_MODEL_HUB__?: unknown }).__PARLOWEN_MODEL_HUB__;
  return typeof hub === "string" && hub ? hub : MODEL_HUB;
}

const wasmPaths = () => ({ wasm: new URL(wasmUrl, location.href).href });

async function importLibrary(): Promise<TtsLibrary> {
  return (await import("@huggingface/transformers")) as unknown as TtsLibrary;
}

async function importRuntime(): Promise<Partial<OrtLike>> {
  const ort = (await import("onnxruntime-web")) as unknown as Partial<OrtLike> & {
    env?: { wasm?: Record<string, unknown> };
  };
  // Its WebAssembly comes from the application itself, never from a package CDN.
  if (ort.env?.wasm) ort.env.wasm.wasmPaths = wasmPaths();
  return ort;
}

async function createService(): Promise<NeuralTts> {
  const storage = voiceStorage(browserStorageEnv());
  const hub = hubUrl();
  return createNeuralTts({
    storage,
    respond: (file) =>
      new Response(file as Blob, { status: 200, headers: { "Content-Length": String(file.size) } }) as unknown as HttpResponseLike,
    fallbackCache: async (entry) => {
      if (entry.providerId !== "mms") return undefined;
      const previous = (await importLibrary()).env.customCache as FallbackCache | null;
      return previous ?? undefined;
    },
    loaders: {
      mms: mmsLoader({
        importLibrary,
        gpu: pageGpuGate(),
        hardwareConcurrency: navigator.hardwareConcurrency,
        hubUrl: hub,
        wasmPaths: wasmPaths(),
      }),
      supertonic: (entry, { cache }) =>
        loadSupertonicVoice(entry.modelId, cache, {
          hubHost: hub,
          loadOrt: importRuntime,
          fetch: async (url) => (await fetch(url)) as unknown as HttpResponseLike,
        }, entry),
    },
  });
}

/** The voice service of this window, created once; a module that cannot start is reported. */
export function loadNeuralTts(): Promise<NeuralTts> {
  service ??= createService().catch((failure: unknown) => {
    service = undefined;
    throw new DubTtsUnavailableError(failure instanceof Error && failure.message ? failure.message : undefined);
  });
  return service;
}
