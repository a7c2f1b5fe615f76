// The real storage objects of this page, for the pure model store.

import type { CacheStorageLike, DirectoryHandleLike, StorageEnv } from "./model-store";

let env: StorageEnv | undefined;

/** The page's storage environment; one object per page, so the write probe runs once. */
export function browserStorageEnv(): StorageEnv {
  if (env) return env;
  const storage = typeof navigator !== "undefined" ? navigator.storage : undefined;
  const getDirectory = storage && typeof storage.getDirectory === "function" ? storage.getDirectory.bind(storage) : undefined;
  const cacheStorage = typeof caches !== "undefined" ? caches : undefined;
  env = {
    getDirectory: getDirectory as (() => Promise<DirectoryHandleLike>) | undefined,
    caches: cacheStorage as unknown as CacheStorageLike | undefined,
    makeResponse: (body, contentType) =>
      new Response(typeof body === "string" ? body : new Blob(body as BlobPart[]), {
        headers: { "Content-Type": contentType },
      }),
  };
  return env;
}
