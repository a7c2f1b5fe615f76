// The custom cache handed to the model library: files of one model are answered from the
// model store when their verified size matches, and every download the library makes is
// streamed into the store, checked and recorded in the manifest.
//
// The library swallows errors thrown by a cache's put, so this cache keeps them itself: a
// loader asks `firstFailure()` after each attempt and reports that instead of whatever the
// library made of the bad file.

import { modelFileName } from "./manifest";
import type { BodyStream, ManifestRecorder, ModelStore, StoredFile } from "./model-store";

export interface LibraryResponse {
  readonly headers: { get(name: string): string | null };
  readonly body: BodyStream | null;
}

export interface LibraryCache {
  match(request: unknown): Promise<unknown>;
  put(request: unknown, response: LibraryResponse): Promise<void>;
}

export interface DownloadCacheMessages {
  html(file: string): string;
  mismatch(file: string, got: number, expected: number): string;
}

export interface DownloadCacheOptions {
  modelId: string;
  /** Where the model's files are read and written; null: nothing is cached. */
  store: ModelStore | null;
  /** Where verified sizes are recorded. */
  recorder: ManifestRecorder;
  /** The bytes stored so far by this cache, reported after every chunk. */
  onBytes?: (total: number) => void;
  /** The library's previous cache, for requests of other models. */
  fallback?: Partial<LibraryCache> | null;
  /** Answers a stored file as the response the library reads. */
  toResponse(file: StoredFile): unknown;
  messages: DownloadCacheMessages;
  signal?: { readonly aborted: boolean; readonly reason?: unknown };
}

export interface DownloadCache extends LibraryCache {
  /** The first failure since the last `startAttempt`, if any. */
  firstFailure(): Error | undefined;
  /** Forgets the failures and the files asked for, before another load attempt. */
  startAttempt(): void;
  /** True when every file the library fetched in this attempt was verified and recorded. */
  allVerified(): boolean;
  /** Stored names of the files the library asked for in this attempt. */
  asked(): string[];
  /** Resolves once no download is still on its way into the store. */
  idle(): Promise<void>;
}

const requestUrl = (request: unknown): string => {
  if (typeof request === "string") return request;
  if (request && typeof request === "object" && "url" in request) return String((request as { url: unknown }).url);
  return String(request);
};

/**
 * A progress callback for the model library that ends a load at the first file whose download
 * failed, before the library builds a runtime session from its bytes. The library holds on to
 * the first session it ever builds in a page and makes every later one wait on it, so one
 * session built from an HTML page or a cut-off file would fail every later load in that page.
 */
export function stopAtFailedFile(cache: Pick<DownloadCache, "firstFailure">): (event: { status?: string }) => void {
  return (event) => {
    if (event?.status !== "done") return;
    const failure = cache.firstFailure();
    if (failure) throw failure;
  };
}

export function isHtmlContentType(value: string | null): boolean {
  return (value ?? "").trimStart().toLowerCase().startsWith("text/html");
}

/**
 * The length an answer states for the body the page reads, 0 when it states none. A body the
 * web view decoded states the length of its encoded form, and a cross-origin answer may hide
 * its Content-Encoding; so only a shorter body than stated is a short one, since a connection
 * never delivers more than the length it announced.
 */
function statedLength(headers: LibraryResponse["headers"]): number {
  const encoding = (headers.get("content-encoding") ?? "").trim().toLowerCase();
  if (encoding !== "" && encoding !== "identity") return 0;
  return Number(headers.get("content-length") ?? 0) || 0;
}

export function createDownloadCache(options: DownloadCacheOptions): DownloadCache {
  const { modelId, store, recorder, messages } = options;
  const marker = `${modelId}/`;
  let bytes = 0;
  let failures: Error[] = [];
  let asked = new Set<string>();
  // Files the library downloaded (put was called) and files it took from the store.
  let fetched = new Set<string>();

  // The library goes on fetching the other files after one failed; they are tracked so a
  // failed load can wait for them before a retry writes the same files.
  const pending = new Set<Promise<void>>();

  const fallback = options.fallback?.match && options.fallback?.put ? (options.fallback as LibraryCache) : null;

  const fail = (error: unknown): never => {
    const failure = error instanceof Error ? error : new Error(String(error));
    failures.push(failure);
    throw failure;
  };

  async function storeDownload(request: unknown, response: LibraryResponse): Promise<void> {
    const url = requestUrl(request);
    if (!url.includes(marker)) {
      if (fallback) await fallback.put(request, response);
      return;
    }
    const name = modelFileName(url, modelId);
    asked.add(name);
    fetched.add(name);
    try {
      if (isHtmlContentType(response.headers.get("content-type"))) throw new Error(messages.html(name));
      if (!store || !response.body) return;
      const stated = statedLength(response.headers);
      let written: number;
      try {
        written = await store.writeBody(name, response.body, {
          signal: options.signal,
          onBytes: (n) => {
            bytes += n;
            options.onBytes?.(bytes);
          },
        });
      } catch (error) {
        await store.remove(name);
        throw error;
      }
      const size = await store.fileSize(name);
      const short = written < stated;
      if (short || size !== written) {
        await store.remove(name);
        throw new Error(messages.mismatch(name, size, short ? stated : written));
      }
      await recorder.record(name, size);
    } catch (error) {
      fail(error);
    }
  }

  return {
    async match(request) {
      const url = requestUrl(request);
      if (!url.includes(marker)) return fallback ? fallback.match(request) : undefined;
      const name = modelFileName(url, modelId);
      asked.add(name);
      const expected = recorder.manifest.files[name];
      if (!store || expected === undefined) return undefined;
      const file = await store.readFile(name);
      if (!file || file.size !== expected) return undefined;
      fetched.add(name);
      return options.toResponse(file);
    },

    async put(request, response) {
      const job = storeDownload(request, response);
      pending.add(job);
      try {
        await job;
      } finally {
        pending.delete(job);
      }
    },

    firstFailure: () => failures[0],
    startAttempt() {
      failures = [];
      asked = new Set();
      fetched = new Set();
    },
    allVerified() {
      const files = recorder.manifest.files;
      return failures.length === 0 && [...fetched].every((name) => name in files);
    },
    asked: () => [...asked],
    async idle() {
      while (pending.size > 0) await Promise.allSettled([...pending]);
    },
  };
}
