// In-memory stand-ins for the origin-private file system and Cache Storage, strict where the
// real ones are: a writable commits only on close, Cache Storage takes only http(s) keys.

import type {
  CacheLike,
  CacheStorageLike,
  CachedResponse,
  DirectoryHandleLike,
  FileHandleLike,
  StorageEnv,
  WritableLike,
} from "../../web/media/store/model-store";

type Entry = FakeDirectory | FakeFile;

function notFound(name: string): Error {
  const error = new Error(`${name} not found`);
  error.name = "NotFoundError";
  return error;
}

export class FakeFile implements FileHandleLike {
  bytes = new Uint8Array(0);
  constructor(private readonly options: FakeOpfsOptions) {}

  async getFile() {
    return new Blob([this.bytes]);
  }

  async createWritable(): Promise<WritableLike> {
    if (this.options.writable === false) throw new TypeError("createWritable is not a function");
    const parts: Uint8Array[] = [];
    let open = true;
    return {
      write: async (data) => {
        if (!open) throw new TypeError("writable closed");
        parts.push(typeof data === "string" ? new TextEncoder().encode(data) : new Uint8Array(data));
      },
      close: async () => {
        open = false;
        const total = parts.reduce((n, p) => n + p.length, 0);
        const out = new Uint8Array(total);
        let at = 0;
        for (const p of parts) {
          out.set(p, at);
          at += p.length;
        }
        this.bytes = out;
      },
      abort: async () => {
        open = false;
      },
    };
  }
}

export interface FakeOpfsOptions {
  /** false: like a web view whose files cannot be written. */
  writable?: boolean;
}

export class FakeDirectory implements DirectoryHandleLike {
  readonly entries = new Map<string, Entry>();
  constructor(private readonly options: FakeOpfsOptions = {}) {}

  async getDirectoryHandle(name: string, opts: { create?: boolean } = {}) {
    const found = this.entries.get(name);
    if (found instanceof FakeDirectory) return found;
    if (found || !opts.create) throw notFound(name);
    const dir = new FakeDirectory(this.options);
    this.entries.set(name, dir);
    return dir;
  }

  async getFileHandle(name: string, opts: { create?: boolean } = {}) {
    const found = this.entries.get(name);
    if (found instanceof FakeFile) return found;
    if (found || !opts.create) throw notFound(name);
    const file = new FakeFile(this.options);
    this.entries.set(name, file);
    return file;
  }

  async removeEntry(name: string, opts: { recursive?: boolean } = {}) {
    const found = this.entries.get(name);
    if (!found) throw notFound(name);
    if (found instanceof FakeDirectory && found.entries.size > 0 && !opts.recursive) throw new Error("not empty");
    this.entries.delete(name);
  }

  /** Names of files and folders below this one, as "a/b" paths. */
  list(prefix = ""): string[] {
    return [...this.entries].flatMap(([name, entry]) =>
      entry instanceof FakeDirectory ? entry.list(`${prefix}${name}/`) : [`${prefix}${name}`],
    );
  }
}

export class FakeCache implements CacheLike {
  readonly bodies = new Map<string, { body: Uint8Array; type: string }>();

  private static check(key: string): string {
    const url = new URL(key); // throws on relative keys, as Cache Storage does
    if (url.protocol !== "http:" && url.protocol !== "https:") throw new TypeError(`Request scheme '${url.protocol}' is unsupported`);
    return url.href;
  }

  async match(key: string): Promise<CachedResponse | undefined> {
    const hit = this.bodies.get(FakeCache.check(key));
    return hit ? new Response(hit.body.slice(), { headers: { "Content-Type": hit.type } }) : undefined;
  }

  async put(key: string, response: CachedResponse): Promise<void> {
    const checked = FakeCache.check(key);
    const real = response as Response;
    const body = new Uint8Array(await real.arrayBuffer());
    this.bodies.set(checked, { body, type: real.headers.get("Content-Type") ?? "" });
  }

  async delete(key: string): Promise<boolean> {
    return this.bodies.delete(FakeCache.check(key));
  }

  async keys(): Promise<{ url: string }[]> {
    return [...this.bodies.keys()].map((url) => ({ url }));
  }
}

export class FakeCacheStorage implements CacheStorageLike {
  readonly caches = new Map<string, FakeCache>();
  async open(name: string) {
    let cache = this.caches.get(name);
    if (!cache) {
      cache = new FakeCache();
      this.caches.set(name, cache);
    }
    return cache;
  }
  async delete(name: string) {
    return this.caches.delete(name);
  }
}

export interface FakeEnv {
  env: StorageEnv;
  root: FakeDirectory;
  caches: FakeCacheStorage;
  /** How often the page asked for the origin-private root. */
  rootRequests: () => number;
}

/** A storage environment with the kinds asked for: "opfs", "readonly-opfs" (WebKit), "cache". */
export function fakeEnv(kinds: ("opfs" | "readonly-opfs" | "cache")[]): FakeEnv {
  const root = new FakeDirectory({ writable: !kinds.includes("readonly-opfs") });
  const caches = new FakeCacheStorage();
  let requests = 0;
  const offersDirectory = kinds.includes("opfs") || kinds.includes("readonly-opfs");
  const env: StorageEnv = {
    getDirectory: offersDirectory
      ? async () => {
          requests += 1;
          return root;
        }
      : undefined,
    caches: kinds.includes("cache") ? caches : undefined,
    makeResponse: (body, type) =>
      new Response(typeof body === "string" ? body : new Blob(body as BlobPart[]), { headers: { "Content-Type": type } }),
  };
  return { env, root, caches, rootRequests: () => requests };
}

/** A body stream of the given chunks; `failAfter` chunks, it errors instead. */
export function chunkStream(chunks: Uint8Array[], failAfter?: number): ReadableStream<Uint8Array> {
  let index = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (failAfter !== undefined && index === failAfter) {
        controller.error(new Error("connection reset"));
        return;
      }
      if (index < chunks.length) controller.enqueue(chunks[index++]);
      else controller.close();
    },
  });
}
