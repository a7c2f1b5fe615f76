import { describe, expect, it } from "vitest";
import { chunkStream, fakeEnv } from "../../../tests/web/fake-storage";
import { MANIFEST_FILE, newManifest } from "./manifest";
import { CACHE_KEY_ORIGIN, ManifestRecorder, OPFS_VANISHED, modelStoreState, openModelStore, readManifest, type ModelStore } from "./model-store";

const bytes = (...values: number[]) => new Uint8Array(values);
const TINY = "onnx-community/whisper-tiny";

async function storeOf(kind: "opfs" | "cache", path = "parlowen-stt") {
  const fake = fakeEnv([kind]);
  const store = await openModelStore(path, fake.env);
  if (!store) throw new Error("no store");
  return { store, fake };
}

describe("openModelStore picks the kind the web view can really write", () => {
  it.each([
    ["a writable origin-private file system", ["opfs", "cache"], "opfs"],
    ["an origin-private root whose files cannot be written", ["readonly-opfs", "cache"], "cache"],
    ["only Cache Storage", ["cache"], "cache"],
  ] as const)("%s → %s", async (_name, kinds, expected) => {
    const store = await openModelStore("parlowen-stt", fakeEnv([...kinds]).env);
    expect(store?.kind).toBe(expected);
  });

  it("answers null with neither, and with a read-only root and no Cache Storage", async () => {
    expect(await openModelStore("parlowen-stt", fakeEnv([]).env)).toBeNull();
    expect(await openModelStore("parlowen-stt", fakeEnv(["readonly-opfs"]).env)).toBeNull();
  });

  it("probes once per page and leaves no probe file behind", async () => {
    const fake = fakeEnv(["opfs"]);
    await openModelStore("parlowen-stt", fake.env);
    const after = fake.rootRequests();
    await openModelStore("parlowen-stt-small", fake.env);
    await openModelStore("parlowen-tts/mms-deu", fake.env);
    expect(fake.rootRequests()).toBe(after);
    expect(fake.root.list()).toEqual([]);
  });

  it("refuses paths that would leave the store", async () => {
    await expect(openModelStore("parlowen-tts/../x", fakeEnv(["opfs"]).env)).rejects.toThrow(/invalid model store path/);
  });
});

describe.each(["opfs", "cache"] as const)("a %s store", (kind) => {
  it("reads back text and bodies, and reads missing files as missing", async () => {
    const { store } = await storeOf(kind);
    expect(await store.readText(MANIFEST_FILE)).toBeNull();
    expect(await store.fileSize("onnx_encoder_model.onnx")).toBe(0);
    expect(await store.readFile("onnx_encoder_model.onnx")).toBeNull();

    await store.writeText(MANIFEST_FILE, '{"a":1}');
    const seen: number[] = [];
    const written = await store.writeBody("onnx_encoder_model.onnx", chunkStream([bytes(1, 2, 3), bytes(), bytes(4, 5)]), {
      onBytes: (n) => seen.push(n),
    });
    expect(written).toBe(5);
    expect(seen).toEqual([3, 2]);
    expect(await store.readText(MANIFEST_FILE)).toBe('{"a":1}');
    expect(await store.fileSize("onnx_encoder_model.onnx")).toBe(5);
    const file = await store.readFile("onnx_encoder_model.onnx");
    expect([...new Uint8Array(await file!.arrayBuffer())]).toEqual([1, 2, 3, 4, 5]);
  });

  it("keeps nothing of a body whose stream fails or is aborted", async () => {
    const { store } = await storeOf(kind);
    await expect(store.writeBody("a.onnx", chunkStream([bytes(1), bytes(2), bytes(3)], 2))).rejects.toThrow("connection reset");
    expect(await store.fileSize("a.onnx")).toBe(0);

    const signal = { aborted: false };
    const aborting = store.writeBody("b.onnx", chunkStream([bytes(1), bytes(2)]), {
      signal,
      onBytes: () => {
        signal.aborted = true;
      },
    });
    await expect(aborting).rejects.toMatchObject({ name: "AbortError" });
    expect(await store.fileSize("b.onnx")).toBe(0);
  });

  it("replaces a file written again, removes single files and destroys itself", async () => {
    const { store } = await storeOf(kind);
    await store.writeBody("a.onnx", chunkStream([bytes(1, 2, 3)]));
    await store.writeBody("a.onnx", chunkStream([bytes(9)]));
    expect(await store.fileSize("a.onnx")).toBe(1);
    await store.writeText("b.json", "{}");
    await store.remove("a.onnx");
    await store.remove("never-there.onnx");
    expect(await store.fileSize("a.onnx")).toBe(0);
    expect(await store.readText("b.json")).toBe("{}");
    await store.destroy();
    expect(await store.readText("b.json")).toBeNull();
  });

  it("keeps sub-folder stores apart; destroying one leaves its siblings", async () => {
    const fake = fakeEnv([kind]);
    const ita = (await openModelStore("parlowen-tts/supertonic-ita", fake.env))!;
    const pack = (await openModelStore("parlowen-tts/supertonic-pack", fake.env))!;
    await ita.writeText(MANIFEST_FILE, "ita");
    await pack.writeBody("onnx_vocoder.onnx", chunkStream([bytes(7, 7)]));
    expect(await ita.fileSize("onnx_vocoder.onnx")).toBe(0);
    await ita.destroy();
    expect(await ita.readText(MANIFEST_FILE)).toBeNull();
    expect(await pack.fileSize("onnx_vocoder.onnx")).toBe(2);
  });
});

describe("the cache store", () => {
  it("keys entries by absolute https URLs under the store's path, with their content types", async () => {
    const { store, fake } = await storeOf("cache");
    await store.writeText(MANIFEST_FILE, "{}");
    await store.writeBody("onnx_encoder_model.onnx", chunkStream([bytes(1)]));
    const cache = fake.caches.caches.get("parlowen-stt")!;
    expect([...cache.bodies].map(([key, v]) => [key, v.type]).sort()).toEqual([
      [`${CACHE_KEY_ORIGIN}/parlowen-stt/manifest.json`, "application/json"],
      [`${CACHE_KEY_ORIGIN}/parlowen-stt/onnx_encoder_model.onnx`, "application/octet-stream"],
    ]);
  });
});

describe("the origin-private store", () => {
  it("fails with the vanished-storage message when its folder cannot be opened", async () => {
    const fake = fakeEnv(["opfs"]);
    const store = (await openModelStore("parlowen-stt", fake.env))!;
    // Something else took the folder's name with a plain file.
    await fake.root.getFileHandle("parlowen-stt", { create: true });
    await expect(store.writeBody("a.onnx", chunkStream([bytes(1)]))).rejects.toThrow(OPFS_VANISHED);
  });
});

describe("modelStoreState and readManifest", () => {
  it("reads a stored manifest through the store's state", async () => {
    const { store } = await storeOf("cache");
    expect(await modelStoreState(store, TINY)).toBe("absent");
    expect(await modelStoreState(null, TINY)).toBe("absent");
    await store.writeBody("a.onnx", chunkStream([bytes(1, 2)]));
    await store.writeText(MANIFEST_FILE, JSON.stringify({ ...newManifest(TINY), files: { "a.onnx": 2 }, complete: true }));
    expect(await modelStoreState(store, TINY)).toBe("installed");
    expect(await readManifest(store, "onnx-community/whisper-small")).toBeNull();
  });
});

describe("ManifestRecorder", () => {
  // A store whose manifest writes are held until the test lets each one finish.
  function heldStore() {
    const pending: { text: string; finish: (ok: boolean) => void }[] = [];
    let stored: string | null = null;
    let inFlight = 0;
    let most = 0;
    const store: Pick<ModelStore, "writeText"> = {
      writeText: (_name, text) =>
        new Promise<void>((resolve, reject) => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          pending.push({
            text,
            finish: (ok) => {
              inFlight -= 1;
              if (ok) {
                stored = text;
                resolve();
              } else reject(new Error("disk full"));
            },
          });
        }),
    };
    const next = async () => {
      for (let i = 0; i < 100 && pending.length === 0; i++) await Promise.resolve();
      const write = pending.shift();
      if (!write) throw new Error("no manifest write was started");
      return write;
    };
    return { store, next, stored: () => stored, most: () => most, pending };
  }

  it("writes one manifest at a time, and the last write holds every file recorded", async () => {
    const held = heldStore();
    const recorder = new ManifestRecorder(held.store, newManifest(TINY));
    const writes = [recorder.record("a.onnx", 1), recorder.record("b.onnx", 2), recorder.record("c.onnx", 3)];
    for (let i = 0; i < 3; i++) (await held.next()).finish(true);
    await Promise.all(writes);
    expect(held.most()).toBe(1);
    expect(JSON.parse(held.stored()!).files).toEqual({ "a.onnx": 1, "b.onnx": 2, "c.onnx": 3 });
  });

  it("reports a failed write to its caller and still carries the entry in the next write", async () => {
    const held = heldStore();
    const recorder = new ManifestRecorder(held.store, newManifest(TINY));
    const first = recorder.record("a.onnx", 1);
    const second = recorder.markComplete();
    (await held.next()).finish(false);
    await expect(first).rejects.toThrow("disk full");
    (await held.next()).finish(true);
    await second;
    expect(JSON.parse(held.stored()!)).toEqual({ version: 1, modelId: TINY, files: { "a.onnx": 1 }, complete: true });
  });

  it("does not share its file list with the manifest it was given", () => {
    const given = newManifest(TINY);
    const recorder = new ManifestRecorder({ writeText: async () => undefined }, given);
    void recorder.record("a.onnx", 1);
    expect(given.files).toEqual({});
    expect(recorder.manifest.files).toEqual({ "a.onnx": 1 });
  });
});
