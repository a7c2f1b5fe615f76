// End-to-end encrypted sync: each dataset is one blob on the product site holding only
// ciphertext, salt, IV and a version. A sync downloads it, decrypts, merges with the local
// records, uploads the result when it differs and applies it here.

import {
  base64ToBytes,
  bytesToBase64,
  deriveSyncKey,
  newSyncSalt,
  SYNC_SALT_BYTES,
  WrongPassphraseError,
  openEnvelope,
  sealEnvelope,
  type SealedPayload,
  type SyncKey,
} from "./crypto";
import { emptyEnvelope, mergeEnvelopes, normalizeEnvelope, sameEnvelope, type SyncEnvelope, type SyncRecord } from "./envelope";
import type { SyncAdapter } from "./adapters";
import type { SyncKeyStore } from "./key-store";
import type { FetchLike, ResponseLike } from "./relay";
import { readKey, removeKey, writeKey, type KeyValueStorage } from "../ui/storage";

export const SYNC_DATASETS = ["tm", "glossary", "history"] as const;
export const SYNC_CONFIG_KEY = "parlowen.sync.v1";
export const seenListKey = (dataset: string) => `parlowen.sync.seen.${dataset}`;
/** The deletion marks of the last merged envelope, kept so that an older copy of the data cannot bring deleted records back. */
export const deletedListKey = (dataset: string) => `parlowen.sync.deleted.${dataset}`;

export interface SyncBlob {
  salt: string;
  iv: string;
  ciphertext: string;
  version: number;
}

export interface SyncStatus {
  at: string;
  records: number;
  bytes: number;
  version: number;
}

export interface SyncConfig {
  enabled: boolean;
  salt: string;
  status: Record<string, SyncStatus>;
  ownerUserId?: unknown;
  /** The salt of a passphrase change that did not finish; its key is the key store's "pending" one. */
  pendingSalt?: string;
  /** Salts of server copies that the passphrase, right for the others, did not open when sync was unlocked. */
  damagedSalts?: string[];
}

export class SyncLockedError extends Error {
  constructor(message = "sync is locked on this device — enter the passphrase to unlock") {
    super(message);
  }
}

/** The blob was sealed under another salt: the passphrase was changed on another device. */
export const PASSPHRASE_CHANGED_TEXT = "the sync passphrase was changed on another device — enter the new passphrase to unlock";

export class SyncConflictError extends Error {
  constructor(dataset: string) {
    super(`sync conflict on "${dataset}" persisted after retry — will converge next sync`);
  }
}

export class SyncForeignAccountError extends Error {
  constructor() {
    super("sync on this device belongs to a different account - sign in as that account, or turn sync off here to start fresh");
    this.name = "SyncForeignAccountError";
  }
}

export class SyncHttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export class SyncDatasetError extends Error {}

/** A copy that no key of this device opens, although the passphrase is right: the server's doing. */
export const damagedCopyText = (dataset: string) =>
  `the server's copy of "${dataset}" is damaged and cannot be opened — the passphrase is right; the copy is left as it is`;

/** A passphrase change that failed part-way; the datasets it had re-keyed are put back under the old passphrase. */
export class PassphraseNotChangedError extends Error {
  constructor(reason: string, undone: boolean) {
    super(
      undone
        ? `the passphrase was not changed (${reason}) — the old passphrase still works on every device`
        : `the passphrase was not changed (${reason}) — this device puts the old passphrase back at its next sync`,
    );
  }
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Bytes of a base64 text, as the status counts them. */
export const base64Size = (text: string) => Math.floor((text.length * 3) / 4);

interface Rekey {
  key: SyncKey;
  saltB64: string;
}

interface KeyRing {
  held: SyncKey;
  bySalt: Map<string, SyncKey>;
}

/** A salt as a device writes one: base64 of 16 bytes. */
function isSalt(text: unknown): text is string {
  if (typeof text !== "string") return false;
  try {
    return base64ToBytes(text).length === SYNC_SALT_BYTES;
  } catch {
    // not base64 at all
    return false;
  }
}

/** The blob's envelope when the key opens it, else nothing; failures other than the key's propagate. */
async function openedWith(key: SyncKey, blob: SyncBlob): Promise<unknown> {
  try {
    return await openEnvelope(key, blob);
  } catch (error) {
    if (error instanceof WrongPassphraseError) return undefined;
    throw error;
  }
}

export interface SyncEngineOptions {
  adapters: SyncAdapter[];
  keys: SyncKeyStore;
  storage: KeyValueStorage | undefined;
  fetchFn: (url: string, options?: Parameters<FetchLike>[1]) => Promise<ResponseLike>;
  now?: () => number;
  baseUrl?: string;
}

async function bodyJson(response: ResponseLike): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return {};
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

export class SyncEngine {
  private running = false;
  private readonly now: () => number;
  private readonly baseUrl: string;

  constructor(private readonly options: SyncEngineOptions) {
    this.now = options.now ?? Date.now;
    this.baseUrl = options.baseUrl ?? "";
  }

  private adapter(dataset: string): SyncAdapter | undefined {
    return this.options.adapters.find((a) => a.name === dataset);
  }

  datasets(): string[] {
    return SYNC_DATASETS.filter((d) => this.adapter(d) !== undefined);
  }

  config(): SyncConfig | null {
    const text = readKey(this.options.storage, SYNC_CONFIG_KEY);
    if (text === null) return null;
    try {
      const value: unknown = JSON.parse(text);
      return isObject(value) ? (value as unknown as SyncConfig) : null;
    } catch {
      return null;
    }
  }

  saveConfig(config: SyncConfig): void {
    writeKey(this.options.storage, SYNC_CONFIG_KEY, JSON.stringify(config));
  }

  enabled(): boolean {
    return this.config()?.enabled === true;
  }

  async locked(): Promise<boolean> {
    return this.enabled() && (await this.options.keys.load()) === null;
  }

  async currentUserId(): Promise<unknown> {
    try {
      const response = await this.options.fetchFn(`${this.baseUrl}/api/auth/me`);
      if (!response.ok) return null;
      const body = await bodyJson(response);
      const user = isObject(body) ? body.user : undefined;
      return isObject(user) && user.id !== undefined && user.id !== null ? user.id : null;
    } catch {
      return null;
    }
  }

  async assertOwner(): Promise<void> {
    const config = this.config();
    if (config?.enabled !== true) return;
    const id = await this.currentUserId();
    if (id === null) return;
    if (config.ownerUserId === undefined || config.ownerUserId === null) {
      this.saveConfig({ ...config, ownerUserId: id });
    } else if (config.ownerUserId !== id) {
      throw new SyncForeignAccountError();
    }
  }

  async getRemote(dataset: string): Promise<SyncBlob | null> {
    const response = await this.options.fetchFn(`${this.baseUrl}/api/sync/${dataset}`);
    if (response.status === 404) return null;
    if (!response.ok) throw new SyncHttpError(response.status, `GET /api/sync/${dataset} → ${response.status}`);
    return (await bodyJson(response)) as SyncBlob;
  }

  async putRemote(dataset: string, version: number, salt: string, payload: SealedPayload): Promise<{ version: number } | "conflict"> {
    const response = await this.options.fetchFn(`${this.baseUrl}/api/sync/${dataset}`, {
      method: "PUT",
      headers: { "content-type": "application/json", "if-match": String(version) },
      body: JSON.stringify({ salt, iv: payload.iv, ciphertext: payload.ciphertext }),
    });
    if (response.status === 409) return "conflict";
    if (!response.ok) throw new SyncHttpError(response.status, `PUT /api/sync/${dataset} → ${response.status}`);
    return (await bodyJson(response)) as { version: number };
  }

  async requireKey(): Promise<SyncKey> {
    const key = await this.options.keys.load();
    if (key === null) throw new SyncLockedError();
    return key;
  }

  seenKeys(dataset: string): string[] {
    const text = readKey(this.options.storage, seenListKey(dataset));
    if (text === null) return [];
    try {
      const value: unknown = JSON.parse(text);
      return Array.isArray(value) ? value.filter((k): k is string => typeof k === "string") : [];
    } catch {
      return [];
    }
  }

  /** Deletion marks this device has merged before; the merge drops them once they expire. */
  deletedKeys(dataset: string): Record<string, number> {
    const text = readKey(this.options.storage, deletedListKey(dataset));
    if (text === null) return {};
    try {
      const value: unknown = JSON.parse(text);
      if (!isObject(value)) return {};
      return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, number] => typeof entry[1] === "number" && Number.isFinite(entry[1])));
    } catch {
      return {};
    }
  }

  async buildLocal(dataset: string): Promise<SyncEnvelope> {
    const records = await this.requireAdapter(dataset).read();
    const tombstones = this.deletedKeys(dataset);
    const now = this.now();
    for (const key of this.seenKeys(dataset)) {
      if (!Object.prototype.hasOwnProperty.call(records, key)) tombstones[key] = now;
    }
    return { format: 1, records, tombstones };
  }

  async applyMerged(dataset: string, merged: SyncEnvelope, local: SyncEnvelope): Promise<void> {
    const adapter = this.requireAdapter(dataset);
    for (const [key, record] of Object.entries(merged.records)) {
      const mine = Object.prototype.hasOwnProperty.call(local.records, key) ? local.records[key] : undefined;
      if (!mine || mine.u !== record.u || JSON.stringify(mine.v) !== JSON.stringify(record.v)) await adapter.upsert(key, record.v);
    }
    for (const key of Object.keys(merged.tombstones)) {
      if (Object.prototype.hasOwnProperty.call(local.records, key)) await adapter.removeKey(key);
    }
    writeKey(this.options.storage, seenListKey(dataset), JSON.stringify(Object.keys(merged.records)));
    writeKey(this.options.storage, deletedListKey(dataset), JSON.stringify(merged.tombstones));
  }

  private requireAdapter(dataset: string): SyncAdapter {
    const adapter = this.adapter(dataset);
    if (!adapter) throw new Error(`no adapter for "${dataset}"`);
    return adapter;
  }

  /**
   * Opens a server blob with the key of the salt it names. A blob under a salt this device does
   * not know is tried with every key it holds: one that opens it shows a server that changed the
   * salt, and the copy is pushed again under the right one. When none opens it, either the
   * passphrase was changed on another device (a fresh salt of the right form), and the device
   * locks and asks for it, or the server damaged the copy (a salt of another form, or one that
   * the right passphrase was found not to open at unlocking), which no passphrase mends, so the
   * device stays unlocked and says so. A blob its own salt's key does not open is damaged too.
   * Records that do not fit their key (or a blob of another dataset) are left out, so a hostile
   * or broken server cannot swap datasets or wedge the sync with one bad record.
   */
  private async openRemote(
    dataset: string,
    blob: SyncBlob | null,
    ring: KeyRing,
    config: SyncConfig,
  ): Promise<{ envelope: SyncEnvelope; misnamed: boolean }> {
    if (!blob) return { envelope: emptyEnvelope(), misnamed: false };
    const own = typeof blob.salt === "string" ? ring.bySalt.get(blob.salt) : undefined;
    let opened: unknown;
    if (own) {
      opened = await openedWith(own, blob);
      if (opened === undefined) throw new SyncDatasetError(damagedCopyText(dataset));
    } else {
      for (const key of new Set([ring.held, ...ring.bySalt.values()])) {
        opened = await openedWith(key, blob);
        if (opened !== undefined) break;
      }
      if (opened === undefined) {
        if (!isSalt(blob.salt) || (config.damagedSalts ?? []).includes(blob.salt)) throw new SyncDatasetError(damagedCopyText(dataset));
        await this.options.keys.clear();
        throw new SyncLockedError(PASSPHRASE_CHANGED_TEXT);
      }
    }
    return { envelope: this.fitting(dataset, opened), misnamed: !own };
  }

  private fitting(dataset: string, opened: unknown): SyncEnvelope {
    const envelope = normalizeEnvelope(opened);
    if (envelope.dataset !== undefined && envelope.dataset !== dataset) {
      throw new SyncDatasetError(`the server's copy of "${dataset}" holds another dataset`);
    }
    const adapter = this.requireAdapter(dataset);
    const records: Record<string, SyncRecord> = {};
    for (const [k, record] of Object.entries(envelope.records)) {
      if (isObject(record) && typeof record.u === "number" && adapter.accepts(k, record.v)) records[k] = record as SyncRecord;
    }
    const tombstones: Record<string, number> = {};
    for (const [k, at] of Object.entries(envelope.tombstones)) {
      if (typeof at === "number" && Number.isFinite(at)) tombstones[k] = at;
    }
    return { format: 1, records, tombstones };
  }

  /**
   * The keys a server blob may be sealed with: the held key under the config's salt, and while a
   * passphrase change is unfinished or under way, its new key under the new salt.
   */
  private async keyRing(config: SyncConfig, held: SyncKey, rekey?: Rekey): Promise<KeyRing> {
    const bySalt = new Map<string, SyncKey>();
    if (typeof config.salt === "string") bySalt.set(config.salt, held);
    const pending = config.pendingSalt ? await this.options.keys.load("pending") : null;
    if (pending && config.pendingSalt) bySalt.set(config.pendingSalt, pending);
    if (rekey) bySalt.set(rekey.saltB64, rekey.key);
    return { held, bySalt };
  }

  async syncDataset(dataset: string, rekey?: Rekey): Promise<SyncStatus> {
    const config = this.config();
    if (config?.enabled !== true) throw new Error("sync is not enabled");
    const held = await this.requireKey();
    const pushKey = rekey?.key ?? held;
    const pushSalt = rekey?.saltB64 ?? config.salt;
    const ring = await this.keyRing(config, held, rekey);

    const blob = await this.getRemote(dataset);
    const { envelope: remote, misnamed } = await this.openRemote(dataset, blob, ring, config);
    const local = await this.buildLocal(dataset);
    let merged = mergeEnvelopes(local, remote, this.now());
    let version = blob ? Number(blob.version) || 0 : 0;
    let bytes = blob ? base64Size(String(blob.ciphertext ?? "")) : 0;

    if (!blob || !sameEnvelope(merged, remote) || rekey || misnamed) {
      let sealed = await sealEnvelope(pushKey, { ...merged, dataset });
      let answer = await this.putRemote(dataset, version, pushSalt, sealed);
      if (answer === "conflict") {
        const again = await this.getRemote(dataset);
        merged = mergeEnvelopes(merged, (await this.openRemote(dataset, again, ring, config)).envelope, this.now());
        version = again ? Number(again.version) || 0 : 0;
        sealed = await sealEnvelope(pushKey, { ...merged, dataset });
        answer = await this.putRemote(dataset, version, pushSalt, sealed);
        if (answer === "conflict") throw new SyncConflictError(dataset);
      }
      version = Number(answer.version) || 0;
      bytes = base64Size(sealed.ciphertext);
    }

    await this.applyMerged(dataset, merged, local);
    const status: SyncStatus = { at: new Date(this.now()).toISOString(), records: Object.keys(merged.records).length, bytes, version };
    const latest = this.config();
    if (latest) this.saveConfig({ ...latest, status: { ...(latest.status ?? {}), [dataset]: status } });
    return status;
  }

  async syncAll(): Promise<Record<string, SyncStatus>> {
    if (this.running) return { ...(this.config()?.status ?? {}) };
    this.running = true;
    try {
      await this.assertOwner();
      await this.undoUnfinishedChange();
      const statuses: Record<string, SyncStatus> = {};
      for (const dataset of this.datasets()) statuses[dataset] = await this.syncDataset(dataset);
      return statuses;
    } finally {
      this.running = false;
    }
  }

  private async clearLocalState(): Promise<void> {
    await this.options.keys.clear();
    await this.options.keys.clear("pending");
    for (const dataset of SYNC_DATASETS) {
      removeKey(this.options.storage, seenListKey(dataset));
      removeKey(this.options.storage, deletedListKey(dataset));
    }
  }

  async enableSync(passphrase: string): Promise<void> {
    const previous = this.config();
    if (previous?.enabled === true) {
      const id = await this.currentUserId();
      if (id !== null && previous.ownerUserId !== undefined && previous.ownerUserId !== null && previous.ownerUserId !== id) {
        await this.clearLocalState();
      }
    }
    const { salt, key, pending, damagedSalts } = await this.keyOpeningServerCopies(passphrase, previous?.salt);
    await this.options.keys.store(key);
    await this.options.keys.clear("pending");
    if (pending) await this.options.keys.store(pending.key, "pending");
    const config: SyncConfig = { enabled: true, salt, status: previous?.status ?? {} };
    if (pending) config.pendingSalt = pending.salt;
    if (damagedSalts.length > 0) config.damagedSalts = damagedSalts;
    const owner = await this.currentUserId();
    if (owner !== null) config.ownerUserId = owner;
    this.saveConfig(config);
    await this.syncAll();
  }

  /**
   * The salt and key with which the passphrase opens the server's copies, trying the salt each
   * copy carries in dataset order and then the one this device last used, so that a copy under
   * another salt (left by a change that failed part-way, an older version or a server that
   * changed it) does not make a right passphrase look wrong. A copy the passphrase opens only
   * under its own other salt is a change that did not finish, put back by the next sync; one it
   * does not open at all is damaged, and its salt is kept so that syncs say so rather than lock.
   * With no copy on the server, a new salt.
   */
  private async keyOpeningServerCopies(
    passphrase: string,
    lastSalt: unknown,
  ): Promise<{ salt: string; key: SyncKey; pending?: { salt: string; key: SyncKey }; damagedSalts: string[] }> {
    const blobs: SyncBlob[] = [];
    for (const dataset of SYNC_DATASETS) {
      const blob = await this.getRemote(dataset);
      if (blob) blobs.push(blob);
    }
    if (blobs.length === 0) {
      const salt = bytesToBase64(newSyncSalt());
      return { salt, key: await deriveSyncKey(passphrase, base64ToBytes(salt)), damagedSalts: [] };
    }
    const keys = new Map<string, SyncKey>();
    const keyFor = async (salt: string) => {
      let key = keys.get(salt);
      if (!key) keys.set(salt, (key = await deriveSyncKey(passphrase, base64ToBytes(salt))));
      return key;
    };
    const candidates = [...new Set([...blobs.map((b) => b.salt), lastSalt])].filter(isSalt);
    let chosen: { salt: string; key: SyncKey; opens: Set<SyncBlob> } | undefined;
    for (const salt of candidates) {
      const key = await keyFor(salt);
      const opens = new Set<SyncBlob>();
      for (const blob of blobs) if ((await openedWith(key, blob)) !== undefined) opens.add(blob);
      if (opens.size > 0) {
        chosen = { salt, key, opens };
        break;
      }
    }
    if (!chosen) throw new WrongPassphraseError();
    let pending: { salt: string; key: SyncKey } | undefined;
    const damagedSalts: string[] = [];
    for (const blob of blobs) {
      if (chosen.opens.has(blob)) continue;
      if (isSalt(blob.salt) && !pending && (await openedWith(await keyFor(blob.salt), blob)) !== undefined) {
        pending = { salt: blob.salt, key: await keyFor(blob.salt) };
      } else if (typeof blob.salt === "string") {
        damagedSalts.push(blob.salt);
      }
    }
    return { salt: chosen.salt, key: chosen.key, pending, damagedSalts };
  }

  async disableSync(deleteRemote: boolean): Promise<void> {
    if (deleteRemote) {
      for (const dataset of SYNC_DATASETS) {
        try {
          await this.options.fetchFn(`${this.baseUrl}/api/sync/${dataset}`, { method: "DELETE" });
        } catch {
          // the choice to turn sync off does not depend on the server
        }
      }
    }
    await this.clearLocalState();
    removeKey(this.options.storage, SYNC_CONFIG_KEY);
  }

  /**
   * Re-keys every dataset under a new salt and key. The new key is kept as pending before the
   * first push, so that this device can open every copy whatever happens part-way. A dataset
   * that fails is tried once more; when it fails again, the datasets already re-keyed are put
   * back under the old key, so that no device is left with copies under two passphrases.
   */
  async changePassphrase(passphrase: string): Promise<void> {
    if (!this.enabled()) throw new Error("sync is not enabled");
    await this.requireKey();
    await this.undoUnfinishedChange();
    const saltB64 = bytesToBase64(newSyncSalt());
    const key = await deriveSyncKey(passphrase, base64ToBytes(saltB64));
    await this.options.keys.store(key, "pending");
    this.saveConfig({ ...this.config()!, pendingSalt: saltB64 });
    try {
      for (const dataset of this.datasets()) {
        await this.syncDataset(dataset, { key, saltB64 }).catch(() => this.syncDataset(dataset, { key, saltB64 }));
      }
    } catch (error) {
      const undone = await this.undoUnfinishedChange().then(
        () => true,
        () => false,
      );
      throw new PassphraseNotChangedError(messageOf(error), undone);
    }
    await this.options.keys.store(key);
    this.saveConfig({ ...this.withoutPendingChange(this.config()!), salt: saltB64 });
    await this.options.keys.clear("pending");
  }

  private withoutPendingChange(config: SyncConfig): SyncConfig {
    const rest = { ...config };
    delete rest.pendingSalt;
    return rest;
  }

  /** Puts every copy that an unfinished passphrase change re-keyed back under the held key. */
  private async undoUnfinishedChange(): Promise<void> {
    const config = this.config();
    if (!config?.pendingSalt) return;
    const held = await this.requireKey();
    for (const dataset of this.datasets()) {
      const blob = await this.getRemote(dataset);
      if (blob?.salt === config.pendingSalt) await this.syncDataset(dataset, { key: held, saltB64: config.salt });
    }
    this.saveConfig(this.withoutPendingChange(this.config()!));
    await this.options.keys.clear("pending");
  }
}
