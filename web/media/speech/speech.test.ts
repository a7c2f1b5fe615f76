import { describe, expect, it } from "vitest";
import { fakeEnv } from "../../../tests/web/fake-storage";
import { LAYOUT, fakeLibrary, fakePlatform } from "../../../tests/web/fake-speech-library";
import { openModelStore, readManifest } from "../store/model-store";
import { createGpuGate } from "./gpu-gate";
import { createSpeechService, mixToMono, mostLikelyLanguage } from "./speech";
import { NO_STORE_MESSAGE, SILENT_MESSAGE, UNDECODABLE_MESSAGE } from "./speech-logic";

const TINY = "onnx-community/whisper-tiny";
const fp32Files = Object.keys(LAYOUT).filter((p) => !p.includes("_quantized"));

function setUp(kinds: ("opfs" | "cache")[] = ["cache"]) {
  const storage = fakeEnv(kinds);
  const fake = fakeLibrary();
  const progress: [string, number][] = [];
  const service = createSpeechService(fakePlatform(storage.env, fake));
  return { storage, fake, service, progress, report: (text: string, f: number) => progress.push([text, f]) };
}

const audioFile = (samples: Float32Array) => ({ arrayBuffer: async () => samples.buffer as ArrayBuffer });

describe("installing and loading a speech model", () => {
  it.each(["opfs", "cache"] as const)("downloads once into the %s store; a restart loads without downloading", async (kind) => {
    const first = setUp([kind]);
    await first.service.installSpeechModel("tiny", first.report);
    expect(first.fake.downloads.map((d) => d.path).sort()).toEqual(fp32Files.sort());
    expect(await first.service.speechModelState("tiny")).toBe("installed");
    expect(first.progress[0]).toEqual(["Downloading the speech model…", 0.05]);
    expect(first.progress.at(-1)).toEqual(["", 1]);

    // A new page over the same storage.
    const restarted = fakeLibrary();
    const progress: [string, number][] = [];
    const service = createSpeechService(fakePlatform(first.storage.env, restarted));
    await service.installSpeechModel("tiny", (t, f) => progress.push([t, f]));
    expect(restarted.downloads).toEqual([]);
    expect(progress[0]).toEqual(["Loading the speech model…", 0.05]);
  });

  it("switches the library to this cache and the application's runtime files", async () => {
    const { fake, service } = setUp();
    await service.getSpeechModel("tiny");
    const env = fake.library.env;
    expect([env.allowLocalModels, env.useBrowserCache, env.useCustomCache]).toEqual([false, false, true]);
    expect(env.backends.onnx.wasm).toMatchObject({ proxy: true, numThreads: 3 });
  });

  it("reports an HTML answer the library swallowed, keeps the verified files and retries only what is missing", async () => {
    const { fake, service, storage } = setUp();
    fake.set({ html: ["onnx/encoder_model.onnx", "onnx/encoder_model_quantized.onnx"] });
    await expect(service.installSpeechModel("tiny")).rejects.toThrow(
      "speech model download for onnx_encoder_model_quantized.onnx returned an HTML page — the model host is misrouted",
    );
    const store = (await openModelStore("parlowen-stt", storage.env))!;
    const manifest = await readManifest(store, TINY);
    expect(manifest?.complete).toBe(false);
    expect(Object.keys(manifest!.files).sort()).toEqual([
      "config.json",
      "onnx_decoder_model_merged.onnx",
      "onnx_decoder_model_merged_quantized.onnx",
      "tokenizer.json",
    ]);
    expect(await service.speechModelState("tiny")).toBe("partial");

    fake.set({});
    fake.downloads.length = 0;
    await service.installSpeechModel("tiny");
    expect(fake.downloads.map((d) => d.path)).toEqual(["onnx/encoder_model.onnx"]);
    expect(await service.speechModelState("tiny")).toBe("installed");
  });

  it("reports nothing for a file still arriving after the install has failed", async () => {
    const { fake, service, progress, report } = setUp();
    fake.set({ missing: ["onnx/encoder_model.onnx", "onnx/encoder_model_quantized.onnx"] });
    type Cache = { put(url: string, response: Response): Promise<void> };
    let cache: Cache | undefined;
    const pipeline = fake.library.pipeline;
    fake.library.pipeline = async (...args) => {
      cache = fake.library.env.customCache as Cache;
      return pipeline(...args);
    };
    await expect(service.installSpeechModel("tiny", report)).rejects.toThrow(/encoder_model_quantized\.onnx/);
    const reported = progress.length;
    const straggler = new Response(new Uint8Array(500).fill(7), { headers: { "Content-Length": "500" } });
    await cache!.put(`https://hub.example/${TINY}/resolve/main/onnx/decoder_model_merged.onnx`, straggler).catch(() => undefined);
    expect(progress.length).toBe(reported);
  });

  it("falls back to the quantised files when the full-precision ones are missing", async () => {
    const { fake, service } = setUp();
    fake.set({ missing: ["onnx/encoder_model.onnx"] });
    await service.installSpeechModel("tiny");
    expect(fake.pipelines.map((p) => [p.dtype, p.device])).toEqual([
      ["fp32", "wasm"],
      ["q8", "wasm"],
    ]);
    expect(await service.speechModelState("tiny")).toBe("installed");
  });

  it("fails with the library's last error when no pipeline can be made, and tries again on the next call", async () => {
    const { fake, service } = setUp();
    fake.set({ missing: ["onnx/encoder_model.onnx", "onnx/encoder_model_quantized.onnx"] });
    await expect(service.getSpeechModel("tiny")).rejects.toThrow(/encoder_model_quantized\.onnx/);
    fake.set({});
    await expect(service.getSpeechModel("tiny")).resolves.toBeTypeOf("function");
  });

  it("loads only, and marks the manifest complete, when every file was verified but no load finished", async () => {
    const { fake, service, storage } = setUp();
    const store = (await openModelStore("parlowen-stt", storage.env))!;
    await service.installSpeechModel("tiny");
    const manifest = (await readManifest(store, TINY))!;
    await store.writeText("manifest.json", JSON.stringify({ ...manifest, complete: false }));
    expect(await service.speechModelState("tiny")).toBe("partial");

    const again = fakeLibrary();
    await createSpeechService(fakePlatform(storage.env, again)).installSpeechModel("tiny");
    expect(again.downloads).toEqual([]);
    expect((await readManifest(store, TINY))?.complete).toBe(true);
    void fake;
  });

  it("fails with the no-store message without any storage", async () => {
    const fake = fakeLibrary();
    const service = createSpeechService(fakePlatform(fakeEnv([]).env, fake));
    await expect(service.installSpeechModel("tiny")).rejects.toThrow(NO_STORE_MESSAGE);
    await expect(service.getSpeechModel("tiny")).rejects.toThrow(NO_STORE_MESSAGE);
    expect(service.canTranscribeFiles()).toBe(false);
  });

  it("shares one load between callers and keeps one recogniser per window", async () => {
    const { fake, service } = setUp();
    const [a, b] = await Promise.all([service.getSpeechModel("tiny"), service.getSpeechModel("tiny")]);
    expect(a).toBe(b);
    expect(await service.getSpeechModel("tiny")).toBe(a);
    expect(fake.pipelines).toHaveLength(1);
  });
});

describe("hiding navigator.gpu while loading", () => {
  it("hides it during the load and restores it after success, failure and overlapping loads", async () => {
    const storage = fakeEnv(["cache"]);
    const fake = fakeLibrary();
    const gpu = { name: "the adapter factory" };
    fake.gpuTarget.gpu = gpu;
    const gate = createGpuGate(fake.gpuTarget);
    const one = createSpeechService(fakePlatform(storage.env, fake, { gpu: gate }));
    const two = createSpeechService(fakePlatform(fakeEnv(["cache"]).env, fake, { gpu: gate }));

    await Promise.all([one.getSpeechModel("tiny"), two.getSpeechModel("tiny")]);
    expect(fake.pipelines.every((p) => p.gpuHidden)).toBe(true);
    expect(fake.gpuTarget.gpu).toBe(gpu);

    fake.set({ missing: ["config.json"] });
    const three = createSpeechService(fakePlatform(fakeEnv(["cache"]).env, fake, { gpu: gate }));
    await expect(three.getSpeechModel("tiny")).rejects.toThrow();
    expect(fake.gpuTarget.gpu).toBe(gpu);
  });

  it("counts holders: the property returns only when the last one lets go, and an absent one stays absent", () => {
    const withGpu: { gpu?: unknown } = { gpu: 1 };
    const gate = createGpuGate(withGpu);
    const a = gate.hide();
    const b = gate.hide();
    a.release();
    a.release();
    expect(withGpu.gpu).toBeUndefined();
    b.release();
    expect(withGpu.gpu).toBe(1);

    const without: { gpu?: unknown } = {};
    const hold = createGpuGate(without).hide();
    expect("gpu" in without).toBe(true);
    hold.release();
    expect("gpu" in without).toBe(false);
  });
});

describe("transcribeFile", () => {
  it("detects the language once from the first window, hands it to every window and reports it", async () => {
    const { fake, service } = setUp();
    fake.set({ language: "es" });
    const reports: { phase: string; pct: number; count?: number }[] = [];
    const samples = new Float32Array(16000 * 200);
    const result = await service.transcribeFile(audioFile(samples), {
      onProgress: (r) => reports.push({ phase: r.phase, pct: r.pct, count: r.partialSegments?.length }),
    });
    expect(result.language).toBe("es");
    expect(fake.calls.map((c) => [c.length / 16000, c.options?.language])).toEqual([
      [30, "es"],
      [120, "es"],
      [60, "es"],
    ]);
    // Each window reads "words" from 1 s to 3 s of its own start.
    expect(result.segments).toEqual([
      { text: "words", startMs: 1000, endMs: 3000 },
      { text: "words", startMs: 26000, endMs: 28000 },
      { text: "words", startMs: 141000, endMs: 143000 },
    ]);
    expect(reports).toEqual([
      { phase: "decode", pct: 0, count: undefined },
      { phase: "decode", pct: 100, count: undefined },
      { phase: "transcribe", pct: 15, count: 1 },
      { phase: "transcribe", pct: 73, count: 2 },
      { phase: "transcribe", pct: 100, count: 3 },
    ]);
  });

  it("uses a given language without detecting", async () => {
    const { fake, service } = setUp();
    const result = await service.transcribeFile(audioFile(new Float32Array(16000 * 5)), { language: "nb-NO" });
    expect(result.language).toBe("no");
    expect(fake.calls[0].options?.language).toBe("no");
  });

  it.each([
    ["audio shorter than 50 ms", { arrayBuffer: async () => new Float32Array(799).buffer as ArrayBuffer }, SILENT_MESSAGE],
    ["bytes that do not decode", { arrayBuffer: async () => new ArrayBuffer(3) }, UNDECODABLE_MESSAGE],
  ])("refuses %s", async (_name, file, message) => {
    const { service } = setUp();
    await expect(service.transcribeFile(file)).rejects.toThrow(message);
  });

  it("stops with an AbortError between windows", async () => {
    const { fake, service } = setUp();
    const signal = { aborted: false };
    const run = service.transcribeFile(audioFile(new Float32Array(16000 * 200)), {
      signal,
      onProgress: (r) => {
        if (r.phase === "transcribe") signal.aborted = true;
      },
    });
    await expect(run).rejects.toMatchObject({ name: "AbortError", message: "aborted" });
    expect(fake.calls).toHaveLength(1);
  });
});

describe("voice clips", () => {
  it("detects the language of a clip without a hint and reports it as a FLORES code", async () => {
    const { fake, service } = setUp();
    fake.set({ language: "de" });
    expect(await service.transcribeClip(new Float32Array(16000), undefined)).toEqual({ text: "clip text", detectedFlores: "deu_Latn" });
    expect(await service.transcribeClip(new Float32Array(16000), "es-ES")).toEqual({ text: "clip text", detectedFlores: null });
    expect(fake.calls.map((c) => c.options?.language)).toEqual(["de", "es"]);
  });

  it("answers an empty text for a recording without data, and transcribes the first channel otherwise", async () => {
    const storage = fakeEnv(["cache"]);
    const fake = fakeLibrary();
    let recorded: { bytes: ArrayBuffer; type: string } | null = null;
    const service = createSpeechService(
      fakePlatform(storage.env, fake, {
        openMicrophone: async () => ({ stop: async () => recorded, cancel: () => undefined }),
        decodeAudio: async () => ({ sampleRate: 48000, channels: [new Float32Array(48000), new Float32Array(5)] }),
      }),
    );
    expect(await (await service.startRecording()).stop()).toEqual({ text: "", detectedFlores: null });
    recorded = { bytes: new ArrayBuffer(8), type: "audio/webm" };
    const progress: [string, number][] = [];
    expect((await (await service.startRecording("en", (t, f) => progress.push([t, f]))).stop()).text).toBe("clip text");
    expect(fake.calls.at(-1)?.length).toBe(16000);
    expect(progress).toEqual([
      ["Transcribing on your device…", 0.95],
      ["", 1],
    ]);
  });
});

describe("helpers", () => {
  it("averages channels and picks the most likely language token", () => {
    expect([...mixToMono([Float32Array.from([1, 0]), Float32Array.from([0, 0])])]).toEqual([0.5, 0]);
    expect(mostLikelyLanguage([0, 0, 3, 9, 1], { "<|en|>": 2, "<|es|>": 3, "<|de|>": 4 })).toBe("es");
    expect(mostLikelyLanguage([], {})).toBeNull();
  });
});
