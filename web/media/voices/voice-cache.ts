// The download cache of one voice: answers the files already verified in the store, streams
// new ones into it and verifies their size, and records each verified file in the voice's
// manifest. Supertonic voices share one pack folder: a file another complete voice has
// verified there is adopted as it is, never downloaded or written again.

import { throwIfAborted, type SignalLike } from "../../pipeline/index";
import { modelFileName, parseManifest, type ModelManifest } from "../store/manifest";
import { ManifestRecorder, type BodyStream, type ModelStore, type StoredFile } from "../store/model-store";

/** The parts of a fetch response the cache reads. */
export interface HttpResponseLike {
  readonly ok: boolean;
  readonly status: number;
  readonly headers: { get(name: string): string | null };
  readonly body: BodyStream | null;
  clone(): HttpResponseLike;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** A cache the model library may already have had; requests of other models go there. */
export interface FallbackCache {
  match(request: unknown): Promise<unknown>;
  put(request: unknown, response: unknown): Promise<unknown>;
}

export type RequestLike = string | { readonly url: string };

export interface VoiceCacheOptions {
  readonly modelId: string;
  /** Where this voice's files are written (the pack folder for a pack voice). */
  readonly files: ModelStore | null;
  /** This voice's own folder, which holds its manifest. */
  readonly own: ModelStore | null;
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
  firstFailure(): unknown;
  /** The manifest as recorded so far. */
  manifest(): ModelManifest;
  /** Marks the voice complete and writes the manifest, after every earlier write. */
  markComplete(): Promise<void>;
}

const urlOf = (request: RequestLike) => (typeof request === "string" ? request : request.url);

function isHtml(response: HttpResponseLike): boolean {
  return /^\s*text\/html/i.test(response.headers.get("content-type") ?? "");
}

export function voiceCache(options: VoiceCacheOptions): VoiceCache {
  const { modelId, files, own, respond, signal } = options;
  const recorder = new ManifestRecorder(own ?? { writeText: async () => undefined }, options.manifest);
  const mine = (url: string) => url.includes(`${modelId}/`);
  const failures: unknown[] = [];
  let bytes = 0;

  // A file is adopted only at the exact size a complete sibling recorded for it.
  const verifiedBySibling = async (name: string, size: number): Promise<boolean> => {
    if (!options.siblings || size <= 0) return false;
    for (const sibling of await options.siblings()) {
      const manifest = parseManifest(await sibling.readText("manifest.json"), modelId);
      if (manifest?.complete && manifest.files[name] === size) return true;
    }
    return false;
  };

  const fail = (error: unknown): never => {
    failures.push(error);
    throw error;
  };

  return {
    async match(request) {
      const url = urlOf(request);
      if (!mine(url)) {
        return options.fallback ? ((await options.fallback.match(request)) as HttpResponseLike | undefined) : undefined;
      }
      if (!files) return undefined;
      const name = modelFileName(url, modelId);
      const file = await files.readFile(name);
      if (!file || file.size === 0) return undefined;
      const recorded = recorder.manifest.files[name];
      if (recorded === file.size) return respond(file);
      if (await verifiedBySibling(name, file.size)) {
        await recorder.record(name, file.size);
        return respond(file);
      }
      return undefined;
    },

    async put(request, response) {
      const url = urlOf(request);
      if (!mine(url)) {
        if (options.fallback) await options.fallback.put(request, response);
        return;
      }
      const name = modelFileName(url, modelId);
      try {
        throwIfAborted(signal);
        if (isHtml(response)) {
          throw new Error(`voice download for ${name} returned an HTML page — the model host is misrouted`);
        }
        if (!files || !response.body) return;
        const expected = Number(response.headers.get("content-length") ?? 0) || 0;
        const written = await files.writeBody(name, response.body, {
          signal,
          onBytes: (n) => {
            bytes += n;
            options.onBytes?.(bytes);
          },
        });
        const size = await files.fileSize(name);
        if ((expected > 0 && size !== expected) || size !== written) {
          await files.remove(name);
          throw new Error(`voice file ${name}: size mismatch — got ${size}, expected ${expected > 0 ? expected : written}`);
        }
        await recorder.record(name, size);
      } catch (error) {
        fail(error);
      }
    },

    firstFailure: () => failures[0],
    manifest: () => recorder.manifest,
    markComplete: () => recorder.markComplete(),
  };
}
