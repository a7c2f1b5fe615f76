import { describe, expect, it } from "vitest";
import { chunkStream, fakeEnv } from "../../../tests/web/fake-storage";
import { createDownloadCache, isHtmlContentType } from "./download-cache";
import { newManifest } from "./manifest";
import { ManifestRecorder, openModelStore, readManifest } from "./model-store";

const TINY = "onnx-community/whisper-tiny";
const url = (path: string, id = TINY) => `http://127.0.0.1:8027/${id}/resolve/main/${path}`;
const messages = {
  html: (file: string) => `html:${file}`,
  mismatch: (file: string, got: number, expected: number) => `mismatch:${file}:${got}:${expected}`,
};

function response(chunks: number[][], headers: Record<string, string>, failAfter?: number) {
  return new Response(chunkStream(chunks.map((c) => new Uint8Array(c)), failAfter), { headers });
}

async function setUp(fallback?: { match: (r: unknown) => Promise<unknown>; put: (r: unknown, s: unknown) => Promise<void> }) {
  const store = (await openModelStore("parlowen-stt", fakeEnv(["cache"]).env))!;
  const recorder = new ManifestRecorder(store, newManifest(TINY));
  const totals: number[] = [];
  const cache = createDownloadCache({
    modelId: TINY,
    store,
    recorder,
    onBytes: (total) => totals.push(total),
    fallback,
    toResponse: (file) => new Response(file as Blob, { status: 200 }),
    messages,
  });
  return { store, recorder, cache, totals };
}

describe("isHtmlContentType", () => {
  it.each([
    ["text/html", true],
    ["  Text/HTML; charset=utf-8", true],
    ["application/octet-stream", false],
    ["application/xhtml+xml", false],
    [null, false],
  ])("%s → %s", (value, expected) => expect(isHtmlContentType(value)).toBe(expected));
});

describe("the download cache", () => {
  it("stores and records verified files, counts bytes across files and answers them afterwards", async () => {
    const { store, cache, totals } = await setUp();
    expect(await cache.match(url("onnx/encoder_model.onnx"))).toBeUndefined();
    await cache.put(url("onnx/encoder_model.onnx"), response([[1, 2, 3], [4]], { "Content-Length": "4" }));
    await cache.put(url("config.json"), response([[9, 9]], {}));
    expect(totals).toEqual([3, 4, 6]);
    const manifest = await readManifest(store, TINY);
    expect(manifest?.files).toEqual({ "onnx_encoder_model.onnx": 4, "config.json": 2 });
    const hit = (await cache.match(url("onnx/encoder_model.onnx"))) as Response;
    expect([...new Uint8Array(await hit.arrayBuffer())]).toEqual([1, 2, 3, 4]);
    expect(cache.allVerified()).toBe(true);
    expect(cache.asked().sort()).toEqual(["config.json", "onnx_encoder_model.onnx"]);
  });

  // The web view hands over a compressed answer decoded, with the compressed length stated,
  // and a cross-origin answer may not show that it was compressed.
  it.each([
    ["gzip, shown", { "Content-Encoding": "gzip", "Content-Length": "9" }, [[1, 2, 3], [4]]],
    ["gzip, shown, larger than the file", { "Content-Encoding": "gzip", "Content-Length": "30" }, [[1, 2, 3], [4]]],
    ["compressed, not shown", { "Content-Length": "3" }, [[1, 2, 3], [4]]],
  ])("takes a decoded body (%s) at the length it has", async (_name, headers, chunks) => {
    const { store, cache } = await setUp();
    await cache.put(url("tokenizer.json"), response(chunks, headers));
    expect(cache.firstFailure()).toBeUndefined();
    expect((await readManifest(store, TINY))?.files).toEqual({ "tokenizer.json": 4 });
  });

  it("misses a stored file whose size differs from the recorded one", async () => {
    const { store, cache } = await setUp();
    await cache.put(url("config.json"), response([[1, 2]], {}));
    await store.writeBody("config.json", chunkStream([new Uint8Array([1])]));
    expect(await cache.match(url("config.json"))).toBeUndefined();
  });

  it.each([
    ["an HTML answer", response([[60, 104]], { "Content-Type": " text/html; charset=utf-8" }), "html:config.json"],
    ["fewer bytes than stated", response([[1, 2]], { "Content-Length": "5" }), "mismatch:config.json:2:5"],
    ["fewer bytes than stated as identity", response([[1, 2]], { "Content-Encoding": "identity", "Content-Length": "5" }), "mismatch:config.json:2:5"],
    ["a body that breaks off", response([[1], [2]], {}, 1), "connection reset"],
  ])("refuses %s: nothing stored or recorded, the failure kept for the loader", async (_name, answer, message) => {
    const { store, recorder, cache } = await setUp();
    await expect(cache.put(url("config.json"), answer)).rejects.toThrow(message);
    expect(await store.fileSize("config.json")).toBe(0);
    expect(recorder.manifest.files).toEqual({});
    expect(cache.firstFailure()?.message).toContain(message);
    expect(cache.allVerified()).toBe(false);
    cache.startAttempt();
    expect(cache.firstFailure()).toBeUndefined();
    expect(cache.allVerified()).toBe(true);
  });

  it("keeps the first failure when several files fail", async () => {
    const { cache } = await setUp();
    await cache.put(url("a.json"), response([[1]], { "Content-Type": "text/html" })).catch(() => undefined);
    await cache.put(url("b.json"), response([[1]], { "Content-Length": "3" })).catch(() => undefined);
    expect(cache.firstFailure()?.message).toBe("html:a.json");
  });

  it("hands other models' requests to the previous cache", async () => {
    const seen: string[] = [];
    const { cache, recorder } = await setUp({
      match: async (r) => {
        seen.push(`match ${r}`);
        return "theirs";
      },
      put: async (r) => {
        seen.push(`put ${r}`);
      },
    });
    const other = url("config.json", "Norvane/mms-tts-deu");
    expect(await cache.match(other)).toBe("theirs");
    await cache.put(other, response([[1]], {}));
    expect(seen).toEqual([`match ${other}`, `put ${other}`]);
    expect(recorder.manifest.files).toEqual({});
  });
});
