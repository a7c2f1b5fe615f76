// The derived sync key, kept on this device as a key object that can encrypt and decrypt but
// never be read back.

import { indexedDbFactory, openDatabase, runRequest, type IdbDatabase } from "../pipeline";
import type { SyncKey } from "./crypto";

/** "held" is the key in use; "pending" the key of a passphrase change not yet finished. */
export type KeySlot = "held" | "pending";

export interface SyncKeyStore {
  load(slot?: KeySlot): Promise<SyncKey | null>;
  store(key: SyncKey, slot?: KeySlot): Promise<void>;
  clear(slot?: KeySlot): Promise<void>;
}

export const SYNC_KEY_DB_NAME = "parlowen-sync-v1";
const STORE = "keys";
const ENTRY: Readonly<Record<KeySlot, string>> = { held: "dataset-key", pending: "pending-key" };

export class IdbSyncKeyStore implements SyncKeyStore {
  // Opened once per page; a failed open is kept, so every use meets the same failure.
  private opening: Promise<IdbDatabase> | null = null;

  private open(): Promise<IdbDatabase> {
    if (!this.opening) {
      const factory = indexedDbFactory();
      this.opening = factory
        ? openDatabase(factory, SYNC_KEY_DB_NAME, 1, (db) => {
            if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
          }, "IndexedDB open failed")
        : Promise.reject(new Error("IdbSyncKeyStore: no IndexedDB in this environment"));
      this.opening.catch(() => undefined);
    }
    return this.opening;
  }

  async load(slot: KeySlot = "held"): Promise<SyncKey | null> {
    try {
      const db = await this.open();
      const key = await runRequest(db, STORE, "readonly", (s) => s.get(ENTRY[slot]));
      return key && typeof key === "object" ? (key as SyncKey) : null;
    } catch {
      return null;
    }
  }

  async store(key: SyncKey, slot: KeySlot = "held"): Promise<void> {
    const db = await this.open();
    await runRequest(db, STORE, "readwrite", (s) => s.put(key, ENTRY[slot]));
  }

  async clear(slot: KeySlot = "held"): Promise<void> {
    try {
      const db = await this.open();
      await runRequest(db, STORE, "readwrite", (s) => s.delete(ENTRY[slot]));
    } catch {
      // nothing stored is the same outcome
    }
  }
}

/** A key store in memory, for tests and pages without IndexedDB. */
export class MemorySyncKeyStore implements SyncKeyStore {
  private readonly keys = new Map<KeySlot, SyncKey>();
  async load(slot: KeySlot = "held") {
    return this.keys.get(slot) ?? null;
  }
  async store(key: SyncKey, slot: KeySlot = "held") {
    this.keys.set(slot, key);
  }
  async clear(slot: KeySlot = "held") {
    this.keys.delete(slot);
  }
}
