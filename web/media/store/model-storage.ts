// Whether a storage environment can hold models at all: asked at start-up, where the model
// store itself is not loaded yet.

import type { StorageEnv } from "./model-store";

/** True when the web view offers some model storage at all (before any probe). */
export function hasModelStorage(env: StorageEnv): boolean {
  return Boolean(env.getDirectory || env.caches);
}
