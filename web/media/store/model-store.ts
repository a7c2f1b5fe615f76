// Where downloaded models live in the web view: a folder of the origin-private file system
// when this web view can really write one, otherwise a Cache Storage cache. Both kinds offer
// the same operations, so the download caches above them do not care which one they got.
//
// The module stays pure: the browser objects come in through a `StorageEnv`
// (browser-env.view.ts builds the real one), typed by the little each operation needs.

import { MANIFEST_FILE, manifestState, parseManifest, type InstallState, type ModelManifest } from "./manifest";

export type StoreKind = "opfs" | "cache";

/** A stored file or cache body: its size, and its bytes on demand. */
export interface StoredFile {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
}

export interface BodyReader {
  read(): Promise<{ done: boolean; value?: Uint8Array }>;
  cancel?(reason?: unknown): Promise<void>;
  releaseLock?(): void;
}

export interface BodyStream {
  getReader(): BodyReader;
}

export interface WritableLike {
  write(data: Uint8Array | string): Promise<void>;
  close(): Promise<void>;
  abort(reason?: unknown): Promise<void>;
}

export interface FileHandleLike {
  getFile(): Promise<StoredFile>;
  createWritable(): Promise<WritableLike>;
}

export interface DirectoryHandleLike {
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<DirectoryHandleLike>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FileHandleLike>;
  removeEntry(name: string, options?: { recursive?: boolean }): Promise<void>;
}

export interface CachedResponse {
  blob(): Promise<StoredFile>;
  text(): Promise<string>;
}

export interface CacheLike {
  match(key: string): Promise<CachedResponse | undefined>;
  put(key: string, response: CachedResponse): Promise<void>;
  delete(key: string): Promise<boolean>;
}

export interface CacheStorageLike {
  open(name: string): Promise<CacheLike>;
  delete(name: string): Promise<boolean>;
}

export interface StorageEnv {
  /** `navigator.storage.getDirectory`, when the web view offers it. */
  getDirectory?: () => Promise<DirectoryHandleLike>;
  /** The window's `caches`, when offered. */
  caches?: CacheStorageLike;
  /** Builds a response to put into Cache Storage (the page's `Response`). */
  makeResponse(body: Uint8Array[] | string, contentType: string): CachedResponse;
}

export interface WriteOptions {
  /** Called with every chunk's length as it is stored. */
  onBytes?: (chunkLength: number) => void;
  /** Checked before each chunk; an abort deletes what was written. */
  signal?: { readonly aborted: boolean; readonly reason?: unknown };
}

export interface ModelStore {
  readonly kind: StoreKind;
  /** The store's path: its root name, then any sub-folders, joined by "/". */
  readonly path: string;
  /** The text of a stored file, or null when missing or unreadable. */
  readText(name: string): Promise<string | null>;
  writeText(name: string, text: string): Promise<void>;
  /** The stored size in bytes, 0 when missing or unreadable. */
  fileSize(name: string): Promise<number>;
  /** The stored file, or null when missing or unreadable. */
  readFile(name: string): Promise<StoredFile | null>;
  /** Stores a body; answers the bytes written. A failure leaves no file behind and rethrows. */
  writeBody(name: string, body: BodyStream, options?: WriteOptions): Promise<number>;
  /** Deletes one file; errors are ignored. */
  remove(name: string): Promise<void>;
  /** Deletes the whole store (a sub-folder store: only its folder). */
  destroy(): Promise<void>;
}

/** Cache Storage only accepts http(s) keys, and the page's own origin may be a custom scheme. */
export const CACHE_KEY_ORIGIN = "https://parlowen.localhost";

export const OPFS_VANISHED = "OPFS storage vanished mid-install";

const PROBE_FILE = ".parlowen-write-probe";

function splitPath(path: string): string[] {
  const parts = path.split("/").filter((part) => part !== "");
  if (parts.length === 0 || parts.some((part) => part === "." || part === "..")) {
    throw new Error(`invalid model store path: ${path}`);
  }
  return parts;
}

function abortError(signal: WriteOptions["signal"]): Error {
  if (signal?.reason instanceof Error) return signal.reason;
  const error = new Error("aborted");
  error.name = "AbortError";
  return error;
}

async function pumpChunks(body: BodyStream, options: WriteOptions, sink: (chunk: Uint8Array) => Promise<void>): Promise<number> {
  const reader = body.getReader();
  let written = 0;
  try {
    for (;;) {
      if (options.signal?.aborted) throw abortError(options.signal);
      const { done, value } = await reader.read();
      if (done) break;
      if (!value || value.length === 0) continue;
      await sink(value);
      written += value.length;
      options.onBytes?.(value.length);
    }
  } catch (error) {
    await reader.cancel?.(error).catch(() => undefined);
    throw error;
  } finally {
    reader.releaseLock?.();
  }
  return written;
}

function opfsStore(getDirectory: () => Promise<DirectoryHandleLike>, path: string): ModelStore {
  const parts = splitPath(path);
  const folder = async (create: boolean): Promise<DirectoryHandleLike> => {
    let dir = await getDirectory();
    for (const part of parts) dir = await dir.getDirectoryHandle(part, { create });
    return dir;
  };
  const readFile = async (name: string): Promise<StoredFile | null> => {
    try {
      return await (await (await folder(false)).getFileHandle(name)).getFile();
    } catch {
      return null;
    }
  };
  const remove = async (name: string) => {
    try {
      await (await folder(false)).removeEntry(name);
    } catch {
      // a file that is already gone is what was asked for
    }
  };
  return {
    kind: "opfs",
    path: parts.join("/"),
    readFile,
    remove,
    async readText(name) {
      const file = await readFile(name);
      if (!file) return null;
      try {
        return await file.text();
      } catch {
        return null;
      }
    },
    async fileSize(name) {
      return (await readFile(name))?.size ?? 0;
    },
    async writeText(name, text) {
      const handle = await (await folder(true)).getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      try {
        await writable.write(text);
        await writable.close();
      } catch (error) {
        await writable.abort(error).catch(() => undefined);
        throw error;
      }
    },
    async writeBody(name, body, options = {}) {
      let dir: DirectoryHandleLike;
      try {
        dir = await folder(true);
      } catch {
        throw new Error(OPFS_VANISHED);
      }
      const writable = await (await dir.getFileHandle(name, { create: true })).createWritable();
      try {
        const written = await pumpChunks(body, options, (chunk) => writable.write(chunk));
        await writable.close();
        return written;
      } catch (error) {
        await writable.abort(error).catch(() => undefined);
        await remove(name);
        throw error;
      }
    },
    async destroy() {
      const parent = parts.slice(0, -1);
      let dir = await getDirectory();
      try {
        for (const part of parent) dir = await dir.getDirectoryHandle(part);
        await dir.removeEntry(parts[parts.length - 1], { recursive: true });
      } catch {
        // nothing stored
      }
    },
  };
}

function cacheStore(caches: CacheStorageLike, makeResponse: StorageEnv["makeResponse"], path: string): ModelStore {
  const parts = splitPath(path);
  const cacheName = parts[0];
  const prefix = `${CACHE_KEY_ORIGIN}/${parts.map(encodeURIComponent).join("/")}/`;
  const key = (name: string) => prefix + encodeURIComponent(name);
  const readFile = async (name: string): Promise<StoredFile | null> => {
    try {
      const hit = await (await caches.open(cacheName)).match(key(name));
      return hit ? await hit.blob() : null;
    } catch {
      return null;
    }
  };
  return {
    kind: "cache",
    path: parts.join("/"),
    readFile,
    async readText(name) {
      try {
        const hit = await (await caches.open(cacheName)).match(key(name));
        return hit ? await hit.text() : null;
      } catch {
        return null;
      }
    },
    async fileSize(name) {
      return (await readFile(name))?.size ?? 0;
    },
    async writeText(name, text) {
      await (await caches.open(cacheName)).put(key(name), makeResponse(text, "application/json"));
    },
    async writeBody(name, body, options = {}) {
      const cache = await caches.open(cacheName);
      const chunks: Uint8Array[] = [];
      const written = await pumpChunks(body, options, async (chunk) => {
        chunks.push(chunk);
      });
      await cache.put(key(name), makeResponse(chunks, "application/octet-stream"));
      return written;
    },
    async remove(name) {
      try {
        await (await caches.open(cacheName)).delete(key(name));
      } catch {
        // a file that is already gone is what was asked for
      }
    },
    async destroy() {
      if (parts.length === 1) {
        await caches.delete(cacheName).catch(() => false);
        return;
      }
      // A sub-folder store shares its cache with its siblings: delete only its own keys.
      const cache = await caches.open(cacheName);
      const keys = (cache as CacheLike & { keys?: () => Promise<{ url: string }[]> }).keys;
      if (!keys) return;
      for (const request of await keys.call(cache)) {
        if (request.url.startsWith(prefix)) await cache.delete(request.url).catch(() => false);
      }
    },
  };
}

const probes = new WeakMap<StorageEnv, Promise<boolean>>();

// Some web views hand out an origin-private root but cannot write files in it; only a probe
// file that was really written and read back proves the folder store usable.
async function probeOpfs(getDirectory: () => Promise<DirectoryHandleLike>): Promise<boolean> {
  try {
    const root = await getDirectory();
    const handle = await root.getFileHandle(PROBE_FILE, { create: true });
    const writable = await handle.createWritable();
    await writable.write("ok");
    await writable.close();
    const size = (await handle.getFile()).size;
    await root.removeEntry(PROBE_FILE).catch(() => undefined);
    return size === 2;
  } catch {
    return false;
  }
}

/** Whether this environment's origin-private file system can be written; probed once. */
export function opfsWritable(env: StorageEnv): Promise<boolean> {
  const getDirectory = env.getDirectory;
  if (!getDirectory) return Promise.resolve(false);
  let probe = probes.get(env);
  if (!probe) {
    probe = probeOpfs(getDirectory);
    probes.set(env, probe);
  }
  return probe;
}

/**
 * The store at `path` ("parlowen-stt", or "parlowen-tts/<folder>"): the origin-private kind
 * when a probe file can be written there, else the Cache Storage kind, else null.
 */
export async function openModelStore(path: string, env: StorageEnv): Promise<ModelStore | null> {
  if (env.getDirectory && (await opfsWritable(env))) return opfsStore(env.getDirectory, path);
  if (env.caches) return cacheStore(env.caches, env.makeResponse, path);
  return null;
}

/** The store's manifest for `modelId`, or null when missing or not trustworthy. */
export async function readManifest(store: Pick<ModelStore, "readText">, modelId?: string): Promise<ModelManifest | null> {
  return parseManifest(await store.readText(MANIFEST_FILE), modelId);
}

/** The install state of the model whose manifest and files both live in `store`. */
export async function modelStoreState(store: ModelStore | null, modelId: string): Promise<InstallState> {
  if (!store) return "absent";
  return manifestState(await readManifest(store, modelId), store);
}

/**
 * Keeps one store's manifest and writes it one write at a time, each write carrying every
 * entry recorded so far, so parallel downloads recording their files cannot drop each other.
 */
export class ManifestRecorder {
  private readonly current: ModelManifest;
  private tail: Promise<void> = Promise.resolve();

  constructor(
    private readonly store: Pick<ModelStore, "writeText">,
    manifest: ModelManifest,
  ) {
    this.current = { ...manifest, files: { ...manifest.files } };
  }

  /** A copy of the manifest as recorded so far. */
  get manifest(): ModelManifest {
    return { ...this.current, files: { ...this.current.files } };
  }

  /** Records a verified file and writes the manifest. */
  record(name: string, size: number): Promise<void> {
    this.current.files[name] = size;
    return this.write();
  }

  /** Forgets a file (it failed verification) and writes the manifest. */
  forget(name: string): Promise<void> {
    if (!(name in this.current.files)) return this.tail;
    delete this.current.files[name];
    return this.write();
  }

  markComplete(): Promise<void> {
    this.current.complete = true;
    return this.write();
  }

  /** Settles once every write asked for so far has ended. */
  settled(): Promise<void> {
    return this.tail;
  }

  private write(): Promise<void> {
    // Each write serialises the state at the time it runs, so a later entry is never lost
    // to an earlier write finishing last; a failed write does not block the next.
    const run = () => this.store.writeText(MANIFEST_FILE, JSON.stringify(this.current));
    const next = this.tail.then(run, run);
    this.tail = next.catch(() => undefined);
    return next;
  }
}
