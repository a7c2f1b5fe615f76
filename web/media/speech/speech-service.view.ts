// The page's speech service: the pure recogniser over this web view's storage, audio
// decoding, microphone and the model library bundled with the application.

import wasmUrl from "../../../node_modules/onnxruntime-web/dist/ort-wasm-simd-threaded.jsep.wasm?url";
import { browserStorageEnv } from "../store/browser-env.view";
import { pageGpuGate } from "./page-gpu-gate.view";
import { pageSpeechAbilities } from "./speech-support.view";
import { createSpeechService, type DecodedAudio, type MicCapture, type SpeechLibrary, type SpeechService } from "./speech";

let service: SpeechService | undefined;

async function decodeAudio(bytes: ArrayBuffer): Promise<DecodedAudio> {
  // An offline context needs no audio device; the decoder resamples to its rate.
  const context =
    typeof OfflineAudioContext !== "undefined" ? new OfflineAudioContext(1, 1, 16000) : new AudioContext({ sampleRate: 16000 });
  try {
    const buffer = await context.decodeAudioData(bytes.slice(0));
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, i) => buffer.getChannelData(i));
    return { sampleRate: buffer.sampleRate, channels };
  } finally {
    if (context instanceof AudioContext) void context.close();
  }
}

async function openMicrophone(): Promise<MicCapture> {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  const stopTracks = () => stream.getTracks().forEach((track) => track.stop());
  let recorder: MediaRecorder;
  try {
    recorder = new MediaRecorder(stream);
  } catch (error) {
    stopTracks();
    throw error;
  }
  const chunks: Blob[] = [];
  recorder.addEventListener("dataavailable", (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  });
  recorder.start();
  return {
    cancel() {
      if (recorder.state !== "inactive") recorder.stop();
      stopTracks();
    },
    async stop() {
      if (recorder.state !== "inactive") {
        const stopped = new Promise((resolve) => recorder.addEventListener("stop", resolve, { once: true }));
        recorder.stop();
        await stopped;
      }
      stopTracks();
      if (chunks.length === 0) return null;
      const type = chunks[0].type || "audio/webm";
      return { bytes: await new Blob(chunks, { type }).arrayBuffer(), type };
    },
  };
}

export function speechService(): SpeechService {
  if (service) return service;
  const nav = navigator as Navigator & { gpu?: { requestAdapter(): Promise<unknown> } };
  const hub = (globalThis as { __PARLOWEN_MODEL_HUB__?: unknown }).__PARLOWEN_MODEL_HUB__;
  service = createSpeechService({
    storage: browserStorageEnv(),
    importLibrary: async () => (await import("@huggingface/transformers")) as unknown as SpeechLibrary,
    gpu: pageGpuGate(),
    requestGpuAdapter: async () => (nav.gpu ? nav.gpu.requestAdapter() : null),
    hardwareConcurrency: navigator.hardwareConcurrency,
    hubUrl: typeof hub === "string" ? hub : undefined,
    // The runtime's WebAssembly comes from the application itself, never from a package CDN.
    wasmPaths: { wasm: new URL(wasmUrl, location.href).href },
    toResponse: (file) => new Response(file as Blob, { status: 200, headers: { "Content-Length": String(file.size) } }),
    decodeAudio,
    openMicrophone,
    ...pageSpeechAbilities(),
    setTimer: (callback, ms) => {
      const id = setTimeout(callback, ms);
      return () => clearTimeout(id);
    },
  });
  return service;
}
