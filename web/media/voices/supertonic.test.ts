import { describe, expect, it } from "vitest";

import { CATALOG } from "./catalog";
import {
  SUPERTONIC_FILES,
  SUPERTONIC_SPEED,
  chunkLimit,
  chunkText,
  gaussianNoise,
  latentFrames,
  loadSupertonicVoice,
  normalizeForSupertonic,
  supertonicSynth,
  textIds,
  type DownloadCache,
  type FileResponse,
  type OrtLike,
  type OrtSession,
  type OrtTensor,
  type SupertonicModel,
} from "./supertonic";

describe("normalizeForSupertonic", () => {
  it.each<[string, string, string]>([
    ["abbreviations spelled out", "see e.g., the list", "<en>see for example, the list.</en>"],
    ["i.e. and the at sign", "mail me@home i.e., now", "<en>mail me at home that is, now.</en>"],
    ["closing quote needs no full stop", "he said “go”", '<en>he said "go"</en>'],
    ["closing bracket needs no full stop", "(fine)", "<en>(fine)</en>"],
    ["dashes, the non-breaking hyphen and underscores", "a–b—c‑d_e", "<en>a-b-c-d e.</en>"],
    ["curly quotes and backtick; no space before a quote", "it’s `ok` now", "<en>it's'ok' now.</en>"],
    ["separators become spaces", "a/b|c#d [e] → f", "<en>a b c d e f.</en>"],
    ["symbols deleted", "love ♥ © 2024 \\ ☆", "<en>love 2024.</en>"],
    ["emoji removed, space before punctuation dropped", "great 😀 !", "<en>great!</en>"],
    ["doubled quotes collapsed", 'say """hi"""', '<en>say "hi"</en>'],
    ["compatibility forms decomposed", "ﬁne", "<en>fine.</en>"],
    ["white space collapsed", "  one \n\t two  ", "<en>one two.</en>"],
  ])("%s", (_, text, expected) => {
    expect(normalizeForSupertonic(text, "en")).toBe(expected);
  });

  it("keeps a Japanese full stop and tags the language", () => {
    expect(normalizeForSupertonic("こんにちは。", "ja")).toBe("<ja>こんにちは。</ja>");
  });

  it("refuses a language the model does not speak, naming the ones it does", () => {
    expect(() => normalizeForSupertonic("hello", "zh")).toThrow(
      /^supertonic: unsupported language 'zh'\. Available: en, ko, ja, ar, .*, vi, na$/,
    );
  });
});

describe("chunkText", () => {
  it.each<[string, string, number, string[]]>([
    ["within the limit", "  Short   text. ", 300, ["Short text."]],
    ["sentences packed greedily", "One one. Two two! Three three?", 18, ["One one. Two two!", "Three three?"]],
    ["an overlong sentence is sliced", "abcdefghij. xy.", 4, ["abcd", "efgh", "ij.", "xy."]],
    ["CJK full stops split too", "あいう。 えお。", 4, ["あいう。", "えお。"]],
  ])("%s", (_, text, limit, chunks) => {
    expect(chunkText(text, limit)).toEqual(chunks);
  });

  it("cuts 700 characters of Japanese into at least six chunks of at most 120", () => {
    const text = "今日はいい天気です".repeat(78).slice(0, 700);
    const chunks = chunkText(text, chunkLimit("ja"));
    expect(chunks.length).toBeGreaterThanOrEqual(6);
    expect(chunks.every((c) => c.length <= 120)).toBe(true);
    expect(chunks.join("")).toBe(text);
    expect(chunkLimit("ko")).toBe(120);
    expect(chunkLimit("en")).toBe(300);
  });
});

describe("ids, latent sizes and noise", () => {
  it("looks every UTF-16 position up in the character table, -1 past its end", () => {
    const table = Array.from({ length: 0x80 }, (_, i) => i + 1000);
    // "é" is outside the table; the astral "𝄞" takes two positions, its code point then its low half.
    expect(textIds("a é𝄞", table)).toEqual([1097, 1032, -1, -1, -1]);
  });

  it.each<[number, number, number, number]>([
    [1, 100, 10, 10],
    [1.01, 100, 10, 11],
    [1.001, 100, 10, 10],
    [0.5, 44100, 3072, 8],
    [0, 44100, 3072, 0],
  ])("%d s at %d Hz in chunks of %d: %d frames", (seconds, rate, chunk, frames) => {
    expect(latentFrames(seconds, rate, chunk)).toBe(frames);
  });

  it("keeps Box–Muller finite when the uniform source gives 0", () => {
    const noise = gaussianNoise(5, () => 0);
    expect(noise).toHaveLength(5);
    expect(Array.from(noise).every(Number.isFinite)).toBe(true);
    // u1 = 0.0001 gives a radius of about 4.29; u2 = 0 puts it all on the cosine.
    expect(noise[0]).toBeCloseTo(Math.sqrt(-2 * Math.log(0.0001)), 4);
  });
});

// A runtime that records every feed and answers from small formulas of its inputs.
class FakeTensor implements OrtTensor {
  constructor(
    readonly type: string,
    readonly data: Float32Array | BigInt64Array,
    readonly dims: number[],
  ) {}
}

interface Recorded {
  model: string;
  feeds: Record<string, OrtTensor>;
}

function fakeOrt(durationS: number[] | ((n: number) => number[])) {
  const runs: Recorded[] = [];
  const created: { bytes: Uint8Array; options: unknown }[] = [];
  const session = (model: string, answer: (feeds: Record<string, OrtTensor>) => Record<string, OrtTensor>): OrtSession => ({
    run: async (feeds) => {
      runs.push({ model, feeds });
      return answer(feeds);
    },
  });
  const sessions = {
    durationPredictor: session("duration", (f) => {
      const n = f.text_ids.dims[1];
      const values = typeof durationS === "function" ? durationS(n) : durationS;
      return { duration: new FakeTensor("float32", Float32Array.from(values.map((v) => v * SUPERTONIC_SPEED)), [values.length]) };
    }),
    textEncoder: session("encoder", (f) => ({ text_emb: new FakeTensor("float32", new Float32Array(f.text_ids.dims[1]), [1, 4, f.text_ids.dims[1]]) })),
    vectorEstimator: session("estimator", (f) => ({
      denoised_latent: new FakeTensor("float32", (f.noisy_latent.data as Float32Array).map((v) => v * 0 + Number(f.current_step.data[0]) + 1), [...f.noisy_latent.dims]),
    })),
    vocoder: session("vocoder", (f) => {
      const frames = f.latent.dims[2];
      return { wav_tts: new FakeTensor("float32", new Float32Array(frames * 10).fill(Number(f.latent.data[0])), [1, frames * 10]) };
    }),
  };
  const ort: OrtLike = {
    InferenceSession: {
      create: async (bytes, options) => {
        created.push({ bytes, options });
        const name = new TextDecoder().decode(bytes);
        return Object.values(sessions)[["dp", "te", "ve", "vo"].indexOf(name)];
      },
    },
    Tensor: FakeTensor,
  };
  return { ort, runs, created, sessions };
}

const CONFIG = { sampleRate: 100, baseChunkSize: 5, chunkCompressFactor: 2, latentDim: 3 };
const INDEXER = Array.from({ length: 0x3000 }, (_, i) => i % 97);

function model(fake: ReturnType<typeof fakeOrt>): SupertonicModel {
  return {
    config: CONFIG,
    indexer: INDEXER,
    ...fake.sessions,
    styleTtl: new FakeTensor("float32", new Float32Array(2), [1, 2]),
    styleDp: new FakeTensor("float32", new Float32Array(3), [1, 3]),
  };
}

describe("supertonicSynth", () => {
  it("feeds the four models with the tensors they name, in order", async () => {
    const fake = fakeOrt([0.25]);
    const synth = supertonicSynth(fake.ort, model(fake), { engineLang: "it" }, () => 0.5);
    expect(synth.backend).toBe("wasm");
    const out = await synth("Ciao");
    const normalised = "<it>Ciao.</it>";
    const n = normalised.length;

    expect(fake.runs.map((r) => r.model)).toEqual(["duration", "encoder", "estimator", "estimator", "estimator", "estimator", "vocoder"]);
    const [duration, encoder, ...rest] = fake.runs;
    expect(Object.keys(duration.feeds).sort()).toEqual(["style_dp", "text_ids", "text_mask"]);
    expect(duration.feeds.text_ids.type).toBe("int64");
    expect(duration.feeds.text_ids.dims).toEqual([1, n]);
    expect(Array.from(duration.feeds.text_ids.data as BigInt64Array, Number)).toEqual(textIds(normalised, INDEXER));
    expect(duration.feeds.text_mask.dims).toEqual([1, 1, n]);
    expect(Array.from(duration.feeds.text_mask.data as Float32Array).every((v) => v === 1)).toBe(true);
    expect(Object.keys(encoder.feeds).sort()).toEqual(["style_ttl", "text_ids", "text_mask"]);

    // 0.25 s at 100 Hz is 25 samples; chunks of 5 × 2 give 3 frames of depth 3 × 2.
    const steps = rest.slice(0, 4);
    expect(steps.map((s) => Number(s.feeds.current_step.data[0]))).toEqual([0, 1, 2, 3]);
    expect(steps.every((s) => Number(s.feeds.total_step.data[0]) === 4)).toBe(true);
    expect(steps[0].feeds.noisy_latent.dims).toEqual([1, 6, 3]);
    expect(steps[0].feeds.latent_mask.dims).toEqual([1, 1, 3]);
    expect(Array.from(steps[0].feeds.latent_mask.data as Float32Array)).toEqual([1, 1, 1]);
    expect(Object.keys(steps[0].feeds).sort()).toEqual(
      ["current_step", "latent_mask", "noisy_latent", "style_ttl", "text_emb", "text_mask", "total_step"],
    );
    // Each step denoises the previous step's answer; the vocoder gets the last one.
    expect(Number(steps[1].feeds.noisy_latent.data[0])).toBe(1);
    expect(Number(steps[3].feeds.noisy_latent.data[0])).toBe(3);
    expect(Number(rest[4].feeds.latent.data[0])).toBe(4);

    expect(out.sampling_rate).toBe(100);
    expect(out.audio).toHaveLength(30);
  });

  it("joins the chunks of a long text with 0.3 s of silence", async () => {
    const fake = fakeOrt([0.1]);
    const synth = supertonicSynth(fake.ort, model(fake), { engineLang: "ja" }, () => 0.5);
    const out = await synth("あ".repeat(250));
    // 250 characters in chunks of 120: three chunks of 1 frame × 10 samples, two pauses of 30.
    expect(fake.runs.filter((r) => r.model === "vocoder")).toHaveLength(3);
    expect(out.audio).toHaveLength(3 * 10 + 2 * 30);
    expect(Array.from(out.audio.subarray(10, 40)).every((v) => v === 0)).toBe(true);
    expect(out.audio[40]).toBe(4);
  });

  it("sizes the latent by the longest duration and masks by the first", async () => {
    const fake = fakeOrt([0.1, 0.5]);
    await supertonicSynth(fake.ort, model(fake), {}, () => 0.5)("Hi");
    const step = fake.runs.find((r) => r.model === "estimator");
    expect(step?.feeds.noisy_latent.dims).toEqual([1, 6, 5]);
    expect(Array.from(step?.feeds.latent_mask.data as Float32Array)).toEqual([1, 0, 0, 0, 0]);
  });

  it("still speaks when the runtime takes the buffer of every tensor it is fed", async () => {
    // A proxy worker transfers each feed's buffer away; a tensor fed twice would be empty.
    const fake = fakeOrt([0.1]);
    const whole: boolean[] = [];
    const taking = (session: OrtSession): OrtSession => ({
      run: async (feeds) => {
        whole.push(Object.values(feeds).every((t) => t.data.length > 0));
        const answer = await session.run(feeds);
        for (const tensor of Object.values(feeds)) {
          const buffer = (tensor.data as Float32Array).buffer;
          structuredClone(buffer, { transfer: [buffer] });
        }
        return answer;
      },
    });
    const m = model(fake);
    const detaching = {
      ...m,
      durationPredictor: taking(m.durationPredictor),
      textEncoder: taking(m.textEncoder),
      vectorEstimator: taking(m.vectorEstimator),
      vocoder: taking(m.vocoder),
    };
    const synth = supertonicSynth(fake.ort, detaching, { engineLang: "en" }, () => 0.5);
    expect((await synth("One. Two.")).audio.length).toBeGreaterThan(0);
    expect((await synth("Again.")).audio.length).toBeGreaterThan(0);
    expect(whole).toHaveLength(2 * 7);
    expect(whole.every(Boolean)).toBe(true);
  });

  it("fails on a language the model does not speak before any model runs", async () => {
    const fake = fakeOrt([0.1]);
    await expect(supertonicSynth(fake.ort, model(fake), { engineLang: "zh" })("你好")).rejects.toThrow(
      "supertonic: unsupported language 'zh'",
    );
    expect(fake.runs).toEqual([]);
  });
});

// ---- the loader ----

const enc = (text: string) => new TextEncoder().encode(text);

function response(body: Uint8Array, status = 200): FileResponse {
  return {
    ok: status >= 200 && status < 300,
    status,
    headers: new Headers(),
    body: null,
    clone: () => response(body, status),
    arrayBuffer: async () => body.slice().buffer,
  };
}

function packFiles(style: unknown = { style_ttl: { data: [[[1, 2]]], dims: [1, 1, 2] }, style_dp: { data: [3, 4, 5], dims: [1, 3] } }) {
  return new Map<string, Uint8Array>([
    ["onnx/tts.json", enc(JSON.stringify({ ae: { sample_rate: 24000, base_chunk_size: 512 }, ttl: { chunk_compress_factor: 6, latent_dim: 24 } }))],
    ["onnx/unicode_indexer.json", enc(JSON.stringify([0, 1, 2]))],
    ["onnx/duration_predictor.onnx", enc("dp")],
    ["onnx/text_encoder.onnx", enc("te")],
    ["onnx/vector_estimator.onnx", enc("ve")],
    ["onnx/vocoder.onnx", enc("vo")],
    ["voice_styles/F1.json", enc(JSON.stringify(style))],
  ]);
}

const ITA = CATALOG.find((e) => e.id === "supertonic-ita");
const HUB = "http://127.0.0.1:8027/";
const fileOf = (request: string | { url: string }) => (typeof request === "string" ? request : request.url).replace(`http://127.0.0.1:8027/${ITA?.modelId}/resolve/main/`, "");

function memoryCache(stored: Map<string, Uint8Array>) {
  const puts: string[] = [];
  const cache: DownloadCache = {
    match: async (url) => {
      const body = stored.get(fileOf(url));
      return body ? response(body) : undefined;
    },
    put: async (url, r) => {
      puts.push(fileOf(url));
      stored.set(fileOf(url), new Uint8Array(await r.arrayBuffer()));
    },
  };
  return { cache, puts };
}

describe("loadSupertonicVoice", () => {
  it("downloads what the cache lacks, stores it, and starts four wasm sessions", async () => {
    const files = packFiles();
    const { cache, puts } = memoryCache(new Map([["onnx/tts.json", files.get("onnx/tts.json") as Uint8Array]]));
    const fetched: string[] = [];
    const fake = fakeOrt([0.1]);
    const synth = await loadSupertonicVoice(ITA?.modelId ?? "", cache, {
      hubHost: HUB,
      loadOrt: async () => fake.ort,
      fetch: async (url) => {
        fetched.push(url);
        return response(files.get(fileOf(url)) as Uint8Array);
      },
    }, ITA);
    expect(synth.backend).toBe("wasm");
    expect(fetched.map(fileOf)).toEqual(SUPERTONIC_FILES.slice(1));
    expect(fetched[0]).toBe("http://127.0.0.1:8027/rendel407/parlowen-supertonic-3-q8ve/resolve/main/onnx/unicode_indexer.json");
    expect(puts).toEqual(SUPERTONIC_FILES.slice(1));
    expect(fake.created.map((c) => new TextDecoder().decode(c.bytes))).toEqual(["dp", "te", "ve", "vo"]);
    expect(fake.created.every((c) => JSON.stringify(c.options) === '{"executionProviders":["wasm"]}')).toBe(true);
    const out = await synth("Ciao");
    expect(out.sampling_rate).toBe(24000);
    const dpRun = fake.runs.find((r) => r.model === "duration");
    expect(Array.from(dpRun?.feeds.style_dp.data as Float32Array)).toEqual([3, 4, 5]);
    expect(dpRun?.feeds.style_dp.dims).toEqual([1, 3]);
  });

  const ortOk = async () => fakeOrt([0.1]).ort;
  it.each<[string, () => Promise<unknown>, string]>([
    ["no catalogue entry", () => loadSupertonicVoice("m", memoryCache(packFiles()).cache, { hubHost: HUB, loadOrt: ortOk, fetch: async () => response(enc("")) }, undefined), "supertonic loader needs the catalog entry (language + pack id)"],
    ["a runtime without its classes", () => loadSupertonicVoice("m", memoryCache(packFiles()).cache, { hubHost: HUB, loadOrt: async () => ({ Tensor: FakeTensor }), fetch: async () => response(enc("")) }, ITA), "supertonic: onnxruntime-web exposed no InferenceSession/Tensor"],
    ["a failed download", () => loadSupertonicVoice(ITA?.modelId ?? "", memoryCache(new Map()).cache, { hubHost: HUB, loadOrt: ortOk, fetch: async () => response(enc("gone"), 404) }, ITA), "supertonic: onnx/tts.json -> HTTP 404"],
    ["a style whose data do not fit its dims", () => loadSupertonicVoice(ITA?.modelId ?? "", memoryCache(packFiles({ style_ttl: { data: [1, 2, 3], dims: [1, 2, 2] }, style_dp: { data: [1], dims: [1] } })).cache, { hubHost: HUB, loadOrt: ortOk, fetch: async () => response(enc("")) }, ITA), "supertonic: voice style has 3 values but dims 1x2x2 need 4"],
    ["a configuration without its latent size", () => loadSupertonicVoice(ITA?.modelId ?? "", memoryCache(new Map([...packFiles(), ["onnx/tts.json", enc("{}")]])).cache, { hubHost: HUB, loadOrt: ortOk, fetch: async () => response(enc("")) }, ITA), "supertonic: onnx/tts.json has no ae.base_chunk_size"],
  ])("fails on %s", async (_, load, message) => {
    await expect(load()).rejects.toThrow(message);
  });
});
