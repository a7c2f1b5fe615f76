// The neural voice service: install state, download and load of each catalogue voice, and
// synthesis with a loaded voice. Voices live under "parlowen-tts": one folder per voice id
// with its manifest, and one per download location (the pack folder for Supertonic voices).

import { abortError, throwIfAborted, type SignalLike } from "../../pipeline/index";
import { MANIFEST_FILE, manifestState, newManifest, parseManifest, type InstallState } from "../store/manifest";
import type { ModelStore, StorageEnv, StoredFile } from "../store/model-store";
import { openModelStore } from "../store/model-store";
import { CATALOG, downloadFolder, voiceById, voicesBySize, type VoiceEntry } from "./catalog";
import type { Synthesiser } from "./supertonic";
import { voiceCache, type FallbackCache, type HttpResponseLike, type VoiceCache } from "./voice-cache";

export const VOICE_ROOT = "parlowen-tts";

export const NO_VOICE_STORAGE = "this browser has no OPFS storage — neural voices need it";
export const NO_STORE_WHILE_WRITING = "no OPFS storage available for neural voices";

/** The folders of the voice store, each a model store under "parlowen-tts". */
export interface VoiceStorage {
  available(): Promise<boolean>;
  folder(name: string): Promise<ModelStore | null>;
}

export function voiceStorage(env: StorageEnv): VoiceStorage {
  const opened = new Map<string, Promise<ModelStore | null>>();
  const folder = (name: string) => {
    let store = opened.get(name);
    if (!store) {
      store = openModelStore(`${VOICE_ROOT}/${name}`, env);
      opened.set(name, store);
    }
    return store;
  };
  return { folder, available: async () => (await openModelStore(VOICE_ROOT, env)) !== null };
}

export interface LoadContext {
  readonly cache: VoiceCache;
  readonly signal?: SignalLike;
}

/** Loads one voice's synthesiser through the cache it is given. */
export type VoiceLoader = (entry: VoiceEntry, context: LoadContext) => Promise<Synthesiser>;

export interface NeuralTtsOptions {
  readonly storage: VoiceStorage;
  /** Answers a stored file as the model library's fetch would. */
  readonly respond: (file: StoredFile) => HttpResponseLike;
  /** One loader per provider; `loadPipeline` replaces them all. */
  readonly loaders?: Partial<Record<VoiceEntry["providerId"], VoiceLoader>>;
  readonly loadPipeline?: VoiceLoader;
  /** The cache the model library had before, for requests that are not this voice's. */
  readonly fallbackCache?: (entry: VoiceEntry) => Promise<FallbackCache | undefined>;
}

export interface Synthesis {
  readonly audio: Float32Array;
  readonly sampleRate: number;
}

export interface NeuralTts {
  backend(): string | null;
  voicesFor(code: string): VoiceEntry[];
  state(id: string): Promise<InstallState>;
  install(id: string, progress?: (pct: number) => void, signal?: SignalLike): Promise<void>;
  uninstall(id: string): Promise<void>;
  release(): void;
  installedSizeMB(id: string): Promise<number>;
  synthesize(text: string, voiceId: string, options?: { signal?: SignalLike }): Promise<Synthesis>;
}

function entryOf(id: string): VoiceEntry {
  const entry = voiceById(id);
  if (!entry) throw new Error(`unknown neural voice: ${id}`);
  return entry;
}

export function createNeuralTts(options: NeuralTtsOptions): NeuralTts {
  const { storage } = options;
  const loaded = new Map<string, Promise<Synthesiser>>();
  // Voices sharing a download folder load one after another, so two installs never write
  // the same pack file at once.
  const folderQueue = new Map<string, Promise<unknown>>();
  let lastBackend: string | null = null;

  const manifestOf = async (entry: VoiceEntry, own: ModelStore | null) =>
    own ? parseManifest(await own.readText(MANIFEST_FILE), entry.modelId) : null;

  const siblingsOf = (entry: VoiceEntry) => async () => {
    const stores: ModelStore[] = [];
    for (const other of CATALOG) {
      if (other.id === entry.id || downloadFolder(other) !== downloadFolder(entry) || other.modelId !== entry.modelId) continue;
      const store = await storage.folder(other.id);
      if (store) stores.push(store);
    }
    return stores;
  };

  const loaderFor = (entry: VoiceEntry): VoiceLoader => {
    const loader = options.loadPipeline ?? options.loaders?.[entry.providerId];
    if (!loader) throw new Error(`no loader for ${entry.providerId} voices`);
    return loader;
  };

  async function loadVoice(entry: VoiceEntry, progress: (pct: number) => void, signal?: SignalLike): Promise<Synthesiser> {
    const own = await storage.folder(entry.id);
    const files = await storage.folder(downloadFolder(entry));
    if (!own || !files) throw new Error(NO_STORE_WHILE_WRITING);
    const manifest = (await manifestOf(entry, own)) ?? newManifest(entry.modelId);
    const wasComplete = manifest.complete;
    progress(0);
    const cache = voiceCache({
      modelId: entry.modelId,
      files,
      own,
      manifest,
      siblings: entry.packId ? siblingsOf(entry) : undefined,
      respond: options.respond,
      signal,
      fallback: await options.fallbackCache?.(entry),
      onBytes: (bytes) => {
        if (!wasComplete) progress(Math.min(95, Math.round((bytes / (entry.sizeMB * 1_000_000)) * 100)));
      },
    });
    const synth = await loaderFor(entry)(entry, { cache, signal });
    // The model library may have swallowed a failed store; the voice is not installed then.
    const failure = cache.firstFailure();
    if (failure !== undefined) throw failure;
    lastBackend = synth.backend;
    throwIfAborted(signal);
    if (!wasComplete) {
      // Complete only when every file the loader fetched was verified into the store.
      if (!cache.allVerified() || Object.keys(cache.manifest().files).length === 0) {
        throw new Error(`neural voice ${entry.id}: its files could not be stored`);
      }
      await cache.markComplete();
    }
    progress(100);
    return synth;
  }

  const load = (entry: VoiceEntry, progress: (pct: number) => void = () => undefined, signal?: SignalLike) => {
    let running = loaded.get(entry.id);
    if (!running) {
      const folder = downloadFolder(entry);
      const before = folderQueue.get(folder) ?? Promise.resolve();
      running = before.catch(() => undefined).then(() => loadVoice(entry, progress, signal));
      folderQueue.set(folder, running.catch(() => undefined));
      loaded.set(entry.id, running);
      // A failed load is forgotten, so the next call tries again.
      running.catch(() => {
        if (loaded.get(entry.id) === running) loaded.delete(entry.id);
      });
    }
    return running;
  };

  const state = async (id: string): Promise<InstallState> => {
    const entry = entryOf(id);
    const own = await storage.folder(entry.id);
    const files = await storage.folder(downloadFolder(entry));
    if (!own || !files) return "absent";
    return manifestState(await manifestOf(entry, own), files);
  };

  return {
    backend: () => lastBackend,
    voicesFor: (code) => voicesBySize(code),
    state,
    async install(id, progress, signal) {
      const entry = entryOf(id);
      if (!(await storage.available())) throw new Error(NO_VOICE_STORAGE);
      throwIfAborted(signal);
      await load(entry, progress, signal);
    },
    async uninstall(id) {
      const entry = entryOf(id);
      loaded.delete(entry.id);
      await (await storage.folder(entry.id))?.destroy();
    },
    release() {
      loaded.clear();
    },
    async installedSizeMB(id) {
      const entry = entryOf(id);
      const manifest = await manifestOf(entry, await storage.folder(entry.id));
      if (!manifest?.complete) return 0;
      return Math.round(Object.values(manifest.files).reduce((sum, n) => sum + n, 0) / 1_000_000);
    },
    async synthesize(text, voiceId, { signal } = {}) {
      const entry = entryOf(voiceId);
      if ((await state(voiceId)) !== "installed") throw new Error(`neural voice ${voiceId} is not installed`);
      throwIfAborted(signal);
      const synth = await load(entry, undefined, signal);
      throwIfAborted(signal);
      const out = await synth(text);
      if (signal?.aborted) throw abortError();
      return { audio: out.audio, sampleRate: out.sampling_rate };
    },
  };
}
