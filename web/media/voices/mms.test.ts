import { describe, expect, it } from "vitest";

import { voiceById } from "./catalog";
import { NO_VOICE_PIPELINE, mmsLoader, type MmsPlatform, type TtsLibrary } from "./mms";
import type { VoiceCache } from "./voice-cache";

const DEU = voiceById("mms-deu")!;

function platform(answers: ((dtype: string, options: Record<string, unknown>) => Promise<unknown>)[], extra: Partial<MmsPlatform> = {}) {
  const calls: { task: string; model: string; options: Record<string, unknown>; gpuHidden: boolean }[] = [];
  let holds = 0;
  const library: TtsLibrary = {
    env: { allowLocalModels: true, useBrowserCache: true, useCustomCache: false, customCache: null, remoteHost: "https://elsewhere/", backends: { onnx: {} } },
    pipeline: async (task, model, options) => {
      calls.push({ task, model, options, gpuHidden: holds > 0 });
      const answer = answers[calls.length - 1];
      if (!answer) throw new Error("no more answers");
      return answer(String(options.dtype), options);
    },
  };
  const value: MmsPlatform = {
    importLibrary: async () => library,
    gpu: {
      hide: () => {
        holds += 1;
        let done = false;
        return { release: () => void (done ? undefined : ((done = true), (holds -= 1))) };
      },
    },
    hardwareConcurrency: 8,
    hubUrl: "http://127.0.0.1:8027",
    wasmPaths: { wasm: "/assets/ort.wasm" },
    ...extra,
  };
  return { value, library, calls, holds: () => holds };
}

function cache(failure?: Error): VoiceCache {
  return {
    match: async () => undefined,
    put: async () => undefined,
    firstFailure: () => failure,
    allVerified: () => !failure,
    manifest: () => ({ version: 1, modelId: DEU.modelId, files: {}, complete: false }),
    markComplete: async () => undefined,
  };
}

const speaker = async () => async (text: string) => ({ audio: Float32Array.of(text.length), sampling_rate: 16000 });

describe("the MMS loader", () => {
  it("sets the library up for the voice cache and the hub, and loads q8 on wasm with the GPU hidden", async () => {
    const p = platform([speaker]);
    const voiceCache = cache();
    const synth = await mmsLoader(p.value)(DEU, { cache: voiceCache });
    expect(p.library.env).toMatchObject({
      allowLocalModels: false,
      useBrowserCache: false,
      useCustomCache: true,
      customCache: voiceCache,
      remoteHost: "http://127.0.0.1:8027/",
      backends: { onnx: { wasm: { numThreads: 4, proxy: true, wasmPaths: { wasm: "/assets/ort.wasm" } } } },
    });
    expect(p.calls).toEqual([
      {
        task: "text-to-speech",
        model: "Norvane/mms-tts-deu",
        options: { device: "wasm", dtype: "q8", progress_callback: expect.any(Function) },
        gpuHidden: true,
      },
    ]);
    expect(p.holds()).toBe(0);
    expect(synth.backend).toBe("wasm");
    expect(await synth("Hallo")).toEqual({ audio: Float32Array.of(5), sampling_rate: 16000 });
  });

  it("falls back to fp32, then fails with the last error and lets the GPU go", async () => {
    const p = platform([() => Promise.reject(new Error("no q8 file")), speaker], { inBrowser: false });
    const synth = await mmsLoader(p.value)(DEU, { cache: cache() });
    expect(p.calls.map((c) => c.options)).toMatchObject([
      { device: "cpu", dtype: "q8" },
      { device: "cpu", dtype: "fp32" },
    ]);
    expect(synth.backend).toBe("cpu");

    const failing = platform([() => Promise.reject(new Error("q8 broken")), () => Promise.reject(new Error("fp32 broken"))]);
    await expect(mmsLoader(failing.value)(DEU, { cache: cache() })).rejects.toThrow("fp32 broken");
    expect(failing.holds()).toBe(0);

    const silent = platform([() => Promise.reject(undefined), () => Promise.reject(undefined)]);
    await expect(mmsLoader(silent.value)(DEU, { cache: cache() })).rejects.toThrow(NO_VOICE_PIPELINE);
  });

  it("reports a failed store at once, before the library builds a session from the bad file, instead of trying the next dtype", async () => {
    // As the library does: "done" for the file once its put has returned, then the session.
    let built = false;
    const library = async (_dtype: string, options: Record<string, unknown>) => {
      (options.progress_callback as (event: { status: string; file: string }) => void)({ status: "done", file: "onnx/model_quantized.onnx" });
      built = true;
      throw new Error("could not parse the model");
    };
    const p = platform([library, speaker]);
    const stored = new Error("voice download for onnx_model_quantized.onnx returned an HTML page — the model host is misrouted");
    await expect(mmsLoader(p.value)(DEU, { cache: cache(stored) })).rejects.toBe(stored);
    expect(built).toBe(false);
    expect(p.calls).toHaveLength(1);
    expect(p.holds()).toBe(0);
  });
});
