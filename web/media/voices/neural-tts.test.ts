import { describe, expect, it } from "vitest";

import { fakeEnv, type FakeEnv } from "../../../tests/web/fake-storage";
import { MANIFEST_FILE } from "../store/manifest";
import type { StoredFile } from "../store/model-store";
import { voiceById } from "./catalog";
import { NO_VOICE_STORAGE, createNeuralTts, voiceStorage, type LoadContext, type NeuralTtsOptions } from "./neural-tts";
import { SUPERTONIC_FILES, loadSupertonicVoice, supertonicFileUrl, type OrtLike } from "./supertonic";
import type { HttpResponseLike } from "./voice-cache";

const HUB = "http://127.0.0.1:8027";
const PACK_ID = "rendel407/parlowen-supertonic-3-q8ve";
const MMS_DEU = "Norvane/mms-tts-deu";

const respond = (file: StoredFile) => new Response(file as Blob, { status: 200 }) as unknown as HttpResponseLike;

/** A hub answer: the bytes with their length, or a page of another type. */
function hubAnswer(body: Uint8Array | string, headers: Record<string, string> = {}): HttpResponseLike {
  const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  return new Response(bytes as BlobPart, { headers: { "content-length": String(bytes.length), ...headers } }) as unknown as HttpResponseLike;
}

const fileBytes = (file: string) => new TextEncoder().encode(`bytes of ${file}`);

interface Recorder {
  loads: string[];
  downloads: string[];
}

/** Fetches each of the model's files through the cache, the way the model library does. */
function libraryLoader(record: Recorder, options: { files?: string[]; answer?: (url: string) => HttpResponseLike; swallow?: boolean } = {}) {
  return async (entry: { id: string; modelId: string }, { cache }: LoadContext) => {
    record.loads.push(entry.id);
    for (const file of options.files ?? SUPERTONIC_FILES) {
      const url = supertonicFileUrl(HUB, entry.modelId, file);
      if (await cache.match(url)) continue;
      record.downloads.push(`${entry.id} ${file}`);
      const put = cache.put(url, options.answer?.(url) ?? hubAnswer(fileBytes(file)));
      // The speech library logs a failed store and goes on with the download it has.
      if (options.swallow) await put.catch(() => undefined);
      else await put;
    }
    return Object.assign(async (text: string) => ({ audio: Float32Array.of(text.length, 0.5), sampling_rate: 24000 }), { backend: "wasm" });
  };
}

function service(kind: "opfs" | "cache" = "opfs", overrides: Partial<NeuralTtsOptions> = {}, fake: FakeEnv = fakeEnv([kind])) {
  const record: Recorder = { loads: [], downloads: [] };
  const tts = createNeuralTts({ storage: voiceStorage(fake.env), respond, loadPipeline: libraryLoader(record), ...overrides });
  return { tts, record, fake, storage: voiceStorage(fake.env) };
}

describe.each(["opfs", "cache"] as const)("neural voices in a %s store", (kind) => {
  it("installs a Supertonic voice into the shared pack, its manifest in its own folder", async () => {
    const { tts, record, storage } = service(kind);
    expect(await tts.state("supertonic-ita")).toBe("absent");
    const reports: number[] = [];
    await tts.install("supertonic-ita", (pct) => reports.push(pct));
    expect(record.downloads).toHaveLength(SUPERTONIC_FILES.length);
    expect(reports[0]).toBe(0);
    expect(reports.at(-1)).toBe(100);
    expect(reports.slice(0, -1).every((p) => p <= 95)).toBe(true);
    expect(await tts.state("supertonic-ita")).toBe("installed");
    expect(await tts.state("supertonic-jpn")).toBe("absent");

    const pack = await storage.folder("supertonic-3-q8ve");
    const own = await storage.folder("supertonic-ita");
    expect(await pack?.fileSize("onnx_vocoder.onnx")).toBe(fileBytes("onnx/vocoder.onnx").length);
    expect(await pack?.readText(MANIFEST_FILE)).toBeNull();
    const manifest = JSON.parse((await own?.readText(MANIFEST_FILE)) ?? "null");
    expect(manifest).toMatchObject({ version: 1, modelId: PACK_ID, complete: true });
    expect(Object.keys(manifest.files).sort()).toEqual(SUPERTONIC_FILES.map((f) => f.replace(/\//g, "_")).sort());
    expect(await tts.installedSizeMB("supertonic-ita")).toBe(0);

    const spoken = await tts.synthesize("Ciao", "supertonic-ita");
    expect(spoken.sampleRate).toBe(24000);
    expect(Array.from(spoken.audio)).toEqual([4, 0.5]);
    expect(tts.backend()).toBe("wasm");
    expect(record.loads).toEqual(["supertonic-ita"]);
  });

  it("installs a second Supertonic voice from the pack files the first one verified, writing none of them", async () => {
    const { tts, record, fake, storage } = service(kind);
    await tts.install("supertonic-ita");
    const before = JSON.stringify(kind === "opfs" ? fake.root.list() : [...fake.caches.caches.keys()]);
    const pack = await storage.folder("supertonic-3-q8ve");
    const written: string[] = [];
    const writeBody = pack!.writeBody.bind(pack);
    pack!.writeBody = async (name, body, options) => {
      written.push(name);
      return writeBody(name, body, options);
    };

    await tts.install("supertonic-jpn");
    expect(record.downloads.filter((d) => d.startsWith("supertonic-jpn"))).toEqual([]);
    expect(written).toEqual([]);
    expect(await tts.state("supertonic-jpn")).toBe("installed");
    expect(await tts.state("supertonic-ita")).toBe("installed");
    expect(JSON.stringify(kind === "opfs" ? fake.root.list().filter((n) => !n.includes("supertonic-jpn")) : [...fake.caches.caches.keys()])).toBe(before);

    // Uninstalling one leaves the other, and the shared files, in place.
    await tts.uninstall("supertonic-ita");
    expect(await tts.state("supertonic-ita")).toBe("absent");
    expect(await tts.state("supertonic-jpn")).toBe("installed");
  });

  it("downloads again a pack file whose stored size no complete voice recorded", async () => {
    const { tts, record, storage } = service(kind);
    await tts.install("supertonic-ita");
    const pack = await storage.folder("supertonic-3-q8ve");
    await pack?.writeBody("onnx_vocoder.onnx", new Blob([new Uint8Array(3)]).stream());
    expect(await tts.state("supertonic-ita")).toBe("partial");
    await tts.install("supertonic-jpn");
    expect(record.downloads.filter((d) => d.startsWith("supertonic-jpn"))).toEqual(["supertonic-jpn onnx/vocoder.onnx"]);
    expect(await tts.state("supertonic-ita")).toBe("installed");
  });
});

describe("a voice that never completed", () => {
  it("lends none of its files to the next pack voice", async () => {
    const fake = fakeEnv(["opfs"]);
    const record: Recorder = { loads: [], downloads: [] };
    const failing = createNeuralTts({
      storage: voiceStorage(fake.env),
      respond,
      loadPipeline: libraryLoader(record, {
        answer: (url) => (url.endsWith("vocoder.onnx") ? hubAnswer("<html>", { "content-type": "text/html" }) : hubAnswer(fileBytes(url.split("/resolve/main/")[1]))),
      }),
    });
    await expect(failing.install("supertonic-ita")).rejects.toThrow(/HTML page/);
    expect(await failing.state("supertonic-ita")).toBe("partial");

    const { tts, record: next } = service("opfs", {}, fake);
    await tts.install("supertonic-jpn");
    expect(next.downloads).toHaveLength(SUPERTONIC_FILES.length);
  });
});

describe("install state", () => {
  async function withManifest(manifest: unknown, stored: Record<string, number>) {
    const { tts, storage } = service();
    const own = await storage.folder("mms-deu");
    await own?.writeText(MANIFEST_FILE, JSON.stringify(manifest));
    for (const [name, size] of Object.entries(stored)) await own?.writeBody(name, new Blob([new Uint8Array(size)]).stream());
    return tts;
  }

  it.each<[string, unknown, Record<string, number>, string]>([
    ["every file at its size, complete", { version: 1, modelId: MMS_DEU, files: { "a.onnx": 4 }, complete: true }, { "a.onnx": 4 }, "installed"],
    ["every file at its size, never loaded", { version: 1, modelId: MMS_DEU, files: { "a.onnx": 4 }, complete: false }, { "a.onnx": 4 }, "partial"],
    ["a file short", { version: 1, modelId: MMS_DEU, files: { "a.onnx": 4 }, complete: true }, { "a.onnx": 2 }, "partial"],
    ["another version", { version: 2, modelId: MMS_DEU, files: { "a.onnx": 4 }, complete: true }, { "a.onnx": 4 }, "absent"],
    ["an empty list", { version: 1, modelId: MMS_DEU, files: {}, complete: true }, {}, "absent"],
  ])("%s: %s", async (_, manifest, stored, state) => {
    expect(await (await withManifest(manifest, stored)).state("mms-deu")).toBe(state);
  });

  it("sizes a complete voice in megabytes, and nothing for an unfinished one", async () => {
    const big = { version: 1, modelId: MMS_DEU, files: { "a.onnx": 38_600_000, "b.json": 900_000 } };
    expect(await (await withManifest({ ...big, complete: true }, {})).installedSizeMB("mms-deu")).toBe(40);
    expect(await (await withManifest({ ...big, complete: false }, {})).installedSizeMB("mms-deu")).toBe(0);
  });
});

describe("failures", () => {
  it.each<[string, Partial<Parameters<typeof libraryLoader>[1]>, string]>([
    [
      "an HTML page from the hub",
      { answer: () => hubAnswer("<html>", { "content-type": " Text/HTML; charset=utf-8" }) },
      "voice download for onnx_tts.json returned an HTML page — the model host is misrouted",
    ],
    [
      "a body shorter than its stated length",
      { answer: () => hubAnswer("abc", { "content-length": "10" }) },
      "voice file onnx_tts.json: size mismatch — got 3, expected 10",
    ],
    [
      "a failed store the model library swallowed",
      { answer: () => hubAnswer("<!doctype html>", { "content-type": "text/html" }), swallow: true },
      "voice download for onnx_tts.json returned an HTML page — the model host is misrouted",
    ],
  ])("%s fails the install and leaves the voice not installed", async (_, loader, message) => {
    const record: Recorder = { loads: [], downloads: [] };
    const { tts, storage } = service("opfs", { loadPipeline: libraryLoader(record, { files: ["onnx/tts.json"], ...loader }) });
    await expect(tts.install("supertonic-ita")).rejects.toThrow(message);
    expect(await tts.state("supertonic-ita")).toBe("absent");
    expect(await (await storage.folder("supertonic-3-q8ve"))?.fileSize("onnx_tts.json")).toBe(0);
    // A failed load is forgotten: the next install tries again.
    await expect(tts.install("supertonic-ita")).rejects.toThrow(message);
    expect(record.loads).toEqual(["supertonic-ita", "supertonic-ita"]);
  });

  it("names unknown voices, refuses to speak with one not installed, and needs storage", async () => {
    const { tts } = service();
    await expect(tts.state("mms-xyz")).rejects.toThrow("unknown neural voice: mms-xyz");
    await expect(tts.install("nope")).rejects.toThrow("unknown neural voice: nope");
    await expect(tts.synthesize("hi", "mms-deu")).rejects.toThrow("neural voice mms-deu is not installed");
    const bare = createNeuralTts({ storage: voiceStorage(fakeEnv([]).env), respond, loadPipeline: libraryLoader({ loads: [], downloads: [] }) });
    await expect(bare.install("mms-deu")).rejects.toThrow(NO_VOICE_STORAGE);
    expect(await bare.state("mms-deu")).toBe("absent");
  });

  it("stops a download on abort before storing anything", async () => {
    const controller = new AbortController();
    const record: Recorder = { loads: [], downloads: [] };
    const loader = libraryLoader(record, {
      answer: () => {
        controller.abort();
        return hubAnswer("x");
      },
    });
    const { tts } = service("opfs", { loadPipeline: loader });
    await expect(tts.install("mms-deu", undefined, controller.signal)).rejects.toMatchObject({ name: "AbortError" });
    expect(await tts.state("mms-deu")).toBe("absent");
  });

  it("hands other models' requests to the library's earlier cache", async () => {
    const asked: string[] = [];
    const fallback = { match: async (r: unknown) => void asked.push(`match ${r}`), put: async (r: unknown) => void asked.push(`put ${r}`) };
    const { tts } = service("opfs", {
      fallbackCache: async () => fallback,
      loadPipeline: async (_entry, { cache }) => {
        await cache.match("http://127.0.0.1:8027/onnx-community/whisper-tiny/resolve/main/config.json");
        await cache.put("http://127.0.0.1:8027/onnx-community/whisper-tiny/resolve/main/config.json", hubAnswer("{}"));
        await cache.put(`${HUB}/${MMS_DEU}/resolve/main/config.json`, hubAnswer("{}"));
        return Object.assign(async () => ({ audio: new Float32Array(1), sampling_rate: 16000 }), { backend: "wasm" });
      },
    });
    await tts.install("mms-deu");
    expect(asked).toEqual([
      "match http://127.0.0.1:8027/onnx-community/whisper-tiny/resolve/main/config.json",
      "put http://127.0.0.1:8027/onnx-community/whisper-tiny/resolve/main/config.json",
    ]);
    expect(await tts.state("mms-deu")).toBe("installed");
  });
});

describe("the Supertonic loader behind the service", () => {
  it("downloads once, and a new window loads the voice from the store without the hub", async () => {
    const created: string[] = [];
    const ort: OrtLike = {
      InferenceSession: {
        create: async (bytes) => {
          created.push(new TextDecoder().decode(bytes));
          return { run: async () => ({}) };
        },
      },
      Tensor: class {
        constructor(
          readonly type: string,
          readonly data: Float32Array | BigInt64Array,
          readonly dims: number[],
        ) {}
      },
    };
    const style = JSON.stringify({ style_ttl: { data: [1], dims: [1] }, style_dp: { data: [1], dims: [1] } });
    const body = (file: string) =>
      file === "onnx/tts.json"
        ? JSON.stringify({ ae: { sample_rate: 24000, base_chunk_size: 512 }, ttl: { chunk_compress_factor: 6, latent_dim: 24 } })
        : file === "onnx/unicode_indexer.json"
          ? "[0]"
          : file.endsWith(".json")
            ? style
            : file;
    const fetched: string[] = [];
    const fake = fakeEnv(["cache"]);
    const window = () =>
      createNeuralTts({
        storage: voiceStorage(fake.env),
        respond,
        loaders: {
          supertonic: (entry, { cache }) =>
            loadSupertonicVoice(entry.modelId, cache, {
              hubHost: HUB,
              loadOrt: async () => ort,
              fetch: async (url) => {
                fetched.push(url);
                return hubAnswer(body(url.split("/resolve/main/")[1]));
              },
            }, entry),
        },
      });
    await window().install("supertonic-ita");
    expect(fetched).toHaveLength(SUPERTONIC_FILES.length);
    expect(created).toEqual(["onnx/duration_predictor.onnx", "onnx/text_encoder.onnx", "onnx/vector_estimator.onnx", "onnx/vocoder.onnx"]);

    const later = window();
    expect(await later.state("supertonic-ita")).toBe("installed");
    await later.install("supertonic-ita");
    expect(fetched).toHaveLength(SUPERTONIC_FILES.length);
    expect(created).toHaveLength(8);
    expect(voiceById("supertonic-ita")?.packId).toBe("supertonic-3-q8ve");
  });
});
