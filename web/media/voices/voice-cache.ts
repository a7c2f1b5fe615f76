// The download cache of one voice: the model store's download cache over the voice's
// download folder, with its manifest in the voice's own folder. Supertonic voices share one
// pack folder: a file another complete voice has verified there is adopted as it is, never
// downloaded or written again.

import type { SignalLike } from "../../pipeline/index";
import { createDownloadCache, type LibraryCache } from "../store/download-cache";
import { MANIFEST_FILE, modelFileName, parseManifest, type ModelManifest } from "../store/manifest";
import { ManifestRecorder, type BodyStream, type ModelStore, type StoredFile } from "../store/model-store";

/** The parts of a fetch response the caches and loaders read. */
export interface HttpResponseLike {
  readonly ok: boolean;
  readonly status: number;
  readonly headers: { get(name: string): string | null };
  readonly body: BodyStream | null;
  clone(): HttpResponseLike;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type FallbackCache = Partial<LibraryCache>;

export type RequestLike = string | { readonly url: string };

export interface VoiceCacheOptions {
  readonly modelId: string;
  /** Where this voice's files are written (the pack folder for a pack voice). */
  readonly files: ModelStore | null;
  /** This voice's own folder, which holds its manifest. */
  readonly own: ModelStore;
  readonly manifest: ModelManifest;
  /** The own folders of the other voices that share the download folder. */
  readonly siblings?: () => Promise<readonly ModelStore[]>;
  /** Builds the answer for a stored file. */
  readonly respond: (file: StoredFile) => HttpResponseLike;
  readonly onBytes?: (total: number) => void;
  readonly signal?: SignalLike;
  readonly fallback?: FallbackCache;
}

export interface VoiceCache {
  match(request: RequestLike): Promise<HttpResponseLike | undefined>;
  put(request: RequestLike, response: HttpResponseLike): Promise<void>;
  /** The first download failure, which the model library may have swallowed. */
  firstFailure(): Error | undefined;
  /** True when every file fetched was verified and recorded. */
  allVerified(): boolean;
  /** The manifest as recorded so far. */
  manifest(): ModelManifest;
  /** Marks the voice complete and writes the manifest, after every earlier write. */
  markComplete(): Promise<void>;
}

const urlOf = (request: RequestLike) => (typeof request === "string" ? request : request.url);

export function voiceCache(options: VoiceCacheOptions): VoiceCache {
  const { modelId, files } = options;
  const recorder = new ManifestRecorder(options.own, options.manifest);
  const inner = createDownloadCache({
    modelId,
    store: files,
    recorder,
    onBytes: options.onBytes,
    fallback: options.fallback,
    toResponse: options.respond,
    signal: options.signal,
    messages: {
      html: (file) => `voice download for ${file} returned an HTML page — the model host is misrouted`,
      mismatch: (file, got, expected) => `voice file ${file}: size mismatch — got ${got}, expected ${expected}`,
    },
  });

  // Adopted only at the exact size a complete sibling recorded for it.
  const adopt = async (name: string): Promise<boolean> => {
    if (!files || !options.siblings || name in recorder.manifest.files) return false;
    const size = await files.fileSize(name);
    if (size <= 0) return false;
    for (const sibling of await options.siblings()) {
      const manifest = parseManifest(await sibling.readText(MANIFEST_FILE), modelId);
      if (manifest?.complete && manifest.files[name] === size) {
        await recorder.record(name, size);
        return true;
      }
    }
    return false;
  };

  return {
    async match(request) {
      const hit = (await inner.match(request)) as HttpResponseLike | undefined;
      const url = urlOf(request);
      if (hit || !url.includes(`${modelId}/`)) return hit;
      return (await adopt(modelFileName(url, modelId))) ? ((await inner.match(request)) as HttpResponseLike | undefined) : undefined;
    },
    put: (request, response) => inner.put(request, response),
    firstFailure: () => inner.firstFailure(),
    allVerified: () => inner.allVerified(),
    manifest: () => recorder.manifest,
    markComplete: () => recorder.markComplete(),
  };
}
