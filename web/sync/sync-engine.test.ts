// The sync engine against the stand-in site over real HTTP, with in-memory datasets as two
// or three devices.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { startSite, type SiteServer } from "../../tests/e2e/site-server.mjs";
import { AccountClient } from "./account";
import { validGlossaryRecord, type SyncAdapter } from "./adapters";
import { WrongPassphraseError, base64ToBytes, deriveSyncKey, openEnvelope } from "./crypto";
import type { SyncRecord } from "./envelope";
import { MemorySyncKeyStore } from "./key-store";
import type { FetchLike } from "./relay";
import { MemoryStorage } from "./memory-storage.fixture";
import { PASSPHRASE_CHANGED_TEXT, PassphraseNotChangedError, SyncConflictError, SyncEngine, SyncForeignAccountError, SyncLockedError } from "./sync-engine";

/** A glossary held in a map, keyed as the real one is. */
function memoryGlossary() {
  const entries = new Map<string, { term: string; translation: string; updatedAt: number }>();
  const adapter: SyncAdapter = {
    name: "glossary",
    async read() {
      const out: Record<string, SyncRecord> = {};
      for (const [k, v] of entries) out[k] = { u: v.updatedAt, v };
      return out;
    },
    async upsert(key, value) {
      entries.set(key, value as { term: string; translation: string; updatedAt: number });
    },
    async removeKey(key) {
      entries.delete(key);
    },
    accepts: validGlossaryRecord,
  };
  const put = (term: string, translation: string, updatedAt: number) => entries.set(`*|${term}`, { term, translation, updatedAt });
  return { entries, adapter, put, terms: () => Object.fromEntries([...entries.values()].map((e) => [e.term, e.translation])) };
}

let site: SiteServer;
let clock: number;
beforeEach(async () => {
  site = await startSite();
  site.addUser("ana@example.test", "pw-ana", { id: 1 });
  site.addUser("bo@example.test", "pw-bo", { id: 2 });
  clock = 1_800_000_000_000;
});
afterEach(() => site.close());

async function device(email = "ana@example.test", password = "pw-ana", extra: SyncAdapter[] = []) {
  const storage = new MemoryStorage();
  let token: string | null = null;
  const account = new AccountClient({
    baseUrl: site.origin,
    fetchFn: globalThis.fetch as unknown as FetchLike,
    storage,
    client: "desktop-linux",
    tokens: { get: async () => token, set: async (t) => void (token = t), remove: async () => void (token = null) },
  });
  await account.login(email, password);
  const glossary = memoryGlossary();
  const keys = new MemorySyncKeyStore();
  const engine = new SyncEngine({ adapters: [glossary.adapter, ...extra], keys, storage, fetchFn: (u, o) => account.fetch(u, o), baseUrl: site.origin, now: () => clock });
  return { account, engine, glossary, keys, storage };
}

const puts = () => site.log.filter((r) => r.method === "PUT");

// Each key derivation is 310000 rounds; on a busy machine a test may take many seconds.
describe("sync engine", { timeout: 120_000 }, () => {
  it("first enable pushes even an empty dataset from version 0 and records its owner", async () => {
    const a = await device();
    await a.engine.enableSync("correct horse");
    const put = puts();
    expect(put).toHaveLength(1);
    expect(put[0].headers["if-match"]).toBe("0");
    expect(Object.keys(JSON.parse(put[0].body))).toEqual(["salt", "iv", "ciphertext"]);
    const config = a.engine.config()!;
    expect(config).toMatchObject({ enabled: true, ownerUserId: 1 });
    expect(base64ToBytes(config.salt)).toHaveLength(16);
    expect(config.status.glossary).toMatchObject({ records: 0, version: 1 });
    expect(config.status.glossary.bytes).toBe(Math.floor((site.blob("ana@example.test", "glossary")!.ciphertext.length * 3) / 4));
  });

  it("two devices converge; a wrong passphrase stores no key; an unchanged merge makes no PUT", async () => {
    const a = await device();
    a.glossary.put("cloud", "Wolke", 10);
    await a.engine.enableSync("correct horse");

    const b = await device();
    b.glossary.put("rain", "Regen", 20);
    await expect(b.engine.enableSync("wrong horse!")).rejects.toBeInstanceOf(WrongPassphraseError);
    expect(await b.keys.load()).toBeNull();
    expect(b.engine.enabled()).toBe(false);
    await b.engine.enableSync("correct horse");
    expect(b.engine.config()!.salt).toBe(a.engine.config()!.salt);
    expect(b.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });

    await a.engine.syncAll();
    expect(a.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });
    const before = puts().length;
    const status = await a.engine.syncAll();
    expect(puts().length).toBe(before);
    expect(status.glossary.version).toBe(site.blob("ana@example.test", "glossary")!.version);

    // A removal on one device removes the record on the other at its next sync.
    a.glossary.entries.delete("*|rain");
    clock += 1000;
    await a.engine.syncAll();
    await b.engine.syncAll();
    expect(b.glossary.terms()).toEqual({ cloud: "Wolke" });
  });

  it("an older copy served again by the server does not bring back a record deleted since", async () => {
    const a = await device();
    const b = await device();
    a.glossary.put("sun", "Sonne", 10);
    a.glossary.put("moon", "Mond", 20);
    await a.engine.enableSync("correct horse");
    await b.engine.enableSync("correct horse");
    expect(b.glossary.terms()).toEqual({ sun: "Sonne", moon: "Mond" });
    const old = { ...site.blob("ana@example.test", "glossary")! };

    a.glossary.entries.delete("*|moon");
    clock += 1000;
    await a.engine.syncAll();
    await b.engine.syncAll();
    expect(b.glossary.terms()).toEqual({ sun: "Sonne" });

    // The server hands back the old salt, IV and ciphertext under a newer version.
    const current = site.blob("ana@example.test", "glossary")!;
    Object.assign(current, { salt: old.salt, iv: old.iv, ciphertext: old.ciphertext, version: current.version + 1 });
    clock += 1000;
    await b.engine.syncAll();
    await a.engine.syncAll();
    expect(b.glossary.terms()).toEqual({ sun: "Sonne" });
    expect(a.glossary.terms()).toEqual({ sun: "Sonne" });
    // The server's copy is mended too, so a third device does not see the record either.
    const c = await device();
    await c.engine.enableSync("correct horse");
    expect(c.glossary.terms()).toEqual({ sun: "Sonne" });

    // A record made again after its deletion is a newer change and comes back everywhere.
    clock += 1000;
    b.glossary.put("moon", "Mond", clock);
    await b.engine.syncAll();
    await a.engine.syncAll();
    expect(a.glossary.terms()).toEqual({ sun: "Sonne", moon: "Mond" });
  });

  it("retries one conflict and fails on a second naming the dataset", async () => {
    const a = await device();
    await a.engine.enableSync("correct horse");
    a.glossary.put("sun", "Sonne", 30);
    site.bumpBeforePut("glossary");
    const status = await a.engine.syncAll();
    expect(status.glossary.records).toBe(1);
    a.glossary.put("moon", "Mond", 40);
    site.force("PUT", "/api/sync/glossary", 409, { error: "version mismatch" });
    site.force("PUT", "/api/sync/glossary", 409, { error: "version mismatch" });
    await expect(a.engine.syncAll()).rejects.toEqual(new SyncConflictError("glossary"));
    expect(new SyncConflictError("glossary").message).toBe('sync conflict on "glossary" persisted after retry — will converge next sync');
  });

  it("returns the saved statuses while a sync runs, without a request", async () => {
    const a = await device();
    await a.engine.enableSync("correct horse");
    const held = site.hold("GET", "/api/auth/me");
    const first = a.engine.syncAll();
    await held.arrived;
    const requests = site.log.length;
    expect(await a.engine.syncAll()).toEqual(a.engine.config()!.status);
    expect(site.log.length).toBe(requests);
    held.release();
    await first;
  });

  it("refuses another account's sync and skips the owner test when who-am-I fails", async () => {
    const a = await device();
    await a.engine.enableSync("correct horse");
    const config = a.engine.config()!;
    a.engine.saveConfig({ ...config, ownerUserId: 99 });
    await expect(a.engine.syncAll()).rejects.toBeInstanceOf(SyncForeignAccountError);
    site.force("GET", "/api/auth/me", 503);
    await expect(a.engine.syncAll()).resolves.toHaveProperty("glossary");
  });

  it("locks with a true reason when another device changed the passphrase, and unlocks with the new one", async () => {
    const a = await device();
    const b = await device();
    a.glossary.put("cloud", "Wolke", 10);
    await a.engine.enableSync("correct horse");
    await b.engine.enableSync("correct horse");
    await a.engine.changePassphrase("new staple battery");
    expect(a.engine.config()!.salt).toBe(site.blob("ana@example.test", "glossary")!.salt);

    const error = await b.engine.syncAll().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyncLockedError);
    expect((error as Error).message).toBe(PASSPHRASE_CHANGED_TEXT);
    expect(await b.engine.locked()).toBe(true);
    await b.engine.enableSync("new staple battery");
    expect(b.glossary.terms()).toEqual({ cloud: "Wolke" });
  });

  describe("a passphrase change that fails part-way", () => {
    const historyAdapter = (): SyncAdapter => ({ ...memoryGlossary().adapter, name: "history", accepts: () => true });
    const twoDatasets = () => device(undefined, undefined, [historyAdapter()]);
    const salts = () => ["glossary", "history"].map((d) => site.blob("ana@example.test", d)!.salt);

    async function pair() {
      const a = await twoDatasets();
      const b = await twoDatasets();
      a.glossary.put("cloud", "Wolke", 10);
      await a.engine.enableSync("correct horse");
      await b.engine.enableSync("correct horse");
      return { a, b, old: a.engine.config()!.salt };
    }

    it("completes when the failing upload succeeds when tried again", async () => {
      const { a, b } = await pair();
      site.force("PUT", "/api/sync/history", 500);
      await a.engine.changePassphrase("new staple battery");
      const fresh = a.engine.config()!.salt;
      expect(salts()).toEqual([fresh, fresh]);
      await a.engine.syncAll();
      await expect(b.engine.syncAll()).rejects.toThrow(PASSPHRASE_CHANGED_TEXT);
      await b.engine.enableSync("new staple battery");
      expect(b.glossary.terms()).toEqual({ cloud: "Wolke" });
    });

    it("puts the re-keyed copies back, so every device goes on with the old passphrase", async () => {
      const { a, b, old } = await pair();
      site.force("PUT", "/api/sync/history", 500);
      site.force("PUT", "/api/sync/history", 500);
      const error = await a.engine.changePassphrase("new staple battery").catch((e: unknown) => e);
      expect(error).toBeInstanceOf(PassphraseNotChangedError);
      expect((error as Error).message).toBe("the passphrase was not changed (PUT /api/sync/history → 500) — the old passphrase still works on every device");
      expect(salts()).toEqual([old, old]);
      expect(a.engine.config()).not.toHaveProperty("pendingSalt");

      b.glossary.put("rain", "Regen", 20);
      await b.engine.syncAll();
      await a.engine.syncAll();
      expect(a.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });
      const c = await twoDatasets();
      await c.engine.enableSync("correct horse");
      expect(c.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });
    });

    it("finishes putting them back at the next sync when the server fails that too", async () => {
      const { a, b, old } = await pair();
      site.force("PUT", "/api/sync/history", 500);
      site.force("PUT", "/api/sync/history", 500);
      // Once the glossary is re-keyed, the server fails its next upload as well.
      const held = site.hold("PUT", "/api/sync/history");
      const change = a.engine.changePassphrase("new staple battery");
      await held.arrived;
      site.force("PUT", "/api/sync/glossary", 503);
      held.release();
      await expect(change).rejects.toThrow(
        "the passphrase was not changed (PUT /api/sync/history → 500) — this device puts the old passphrase back at its next sync",
      );
      const mixed = salts();
      expect(mixed[0]).not.toBe(old);
      expect(mixed[1]).toBe(old);

      await a.engine.syncAll();
      expect(salts()).toEqual([old, old]);
      await b.engine.syncAll();
      expect(b.glossary.terms()).toEqual({ cloud: "Wolke" });
      // The change can be made again afterwards.
      await a.engine.changePassphrase("new staple battery");
      expect(salts()).toEqual([a.engine.config()!.salt, a.engine.config()!.salt]);
    });
  });

  it("unlocks with the passphrase that opens the copies when an older copy sits under another salt", async () => {
    const a = await device();
    a.glossary.put("cloud", "Wolke", 10);
    await a.engine.enableSync("correct horse");
    // A copy of the first dataset in the search order that this passphrase does not open.
    const glossary = site.blob("ana@example.test", "glossary")!;
    const response = await a.account.fetch(`${site.origin}/api/sync/tm`, {
      method: "PUT",
      headers: { "content-type": "application/json", "if-match": "0" },
      body: JSON.stringify({ salt: "AAECAwQFBgcICQoLDA0ODw==", iv: glossary.iv, ciphertext: glossary.ciphertext }),
    });
    expect(response.ok).toBe(true);
    const b = await device();
    await b.engine.enableSync("correct horse");
    expect(b.glossary.terms()).toEqual({ cloud: "Wolke" });
    const c = await device();
    await expect(c.engine.enableSync("wrong horse")).rejects.toBeInstanceOf(WrongPassphraseError);
  });

  describe("a server that changes a copy", () => {
    const historyAdapter = (): SyncAdapter => ({ ...memoryGlossary().adapter, name: "history", accepts: () => true });
    const blob = (dataset: string) => site.blob("ana@example.test", dataset)!;
    // Another device's salt: the right form, but no key of this one.
    const otherSalt = "AAECAwQFBgcICQoLDA0ODw==";
    // A ciphertext no key opens: its first byte changed.
    const damage = (dataset: string) => {
      const { ciphertext } = blob(dataset);
      blob(dataset).ciphertext = (ciphertext[0] === "A" ? "B" : "A") + ciphertext.slice(1);
    };

    it("opens a copy whose salt the server changed with the key it was sealed with, and puts the salt back", async () => {
      const a = await device(undefined, undefined, [historyAdapter()]);
      const b = await device(undefined, undefined, [historyAdapter()]);
      a.glossary.put("cloud", "Wolke", 10);
      await a.engine.enableSync("correct horse");
      await b.engine.enableSync("correct horse");
      const salt = a.engine.config()!.salt;
      blob("glossary").salt = otherSalt;

      b.glossary.put("rain", "Regen", 20);
      await b.engine.syncAll();
      expect(await b.engine.locked()).toBe(false);
      expect(blob("glossary").salt).toBe(salt);
      blob("glossary").salt = "not a salt";
      await a.engine.syncAll();
      expect(a.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });
      expect(blob("glossary").salt).toBe(salt);
    });

    it("unlocks with the right passphrase when the only copy carries a changed salt", async () => {
      const a = await device();
      a.glossary.put("cloud", "Wolke", 10);
      await a.engine.enableSync("correct horse");
      const salt = a.engine.config()!.salt;
      blob("glossary").salt = otherSalt;
      // as a device left locked finds it
      await a.keys.clear();
      await a.engine.enableSync("correct horse");
      expect(await a.engine.locked()).toBe(false);
      expect(a.engine.config()!.salt).toBe(salt);
      expect(blob("glossary").salt).toBe(salt);
      await expect(a.engine.enableSync("wrong horse")).rejects.toBeInstanceOf(WrongPassphraseError);
    });

    it("says a damaged copy is the server's, never a changed passphrase, and stays unlocked", async () => {
      const a = await device(undefined, undefined, [historyAdapter()]);
      a.glossary.put("cloud", "Wolke", 10);
      await a.engine.enableSync("correct horse");
      const damaged = 'the server\'s copy of "glossary" is damaged and cannot be opened — the passphrase is right; the copy is left as it is';

      // under its own salt
      damage("glossary");
      await expect(a.engine.syncAll()).rejects.toThrow(damaged);
      // under a text that is no salt at all
      blob("glossary").salt = "not a salt";
      await expect(a.engine.syncAll()).rejects.toThrow(damaged);
      expect(await a.engine.locked()).toBe(false);

      // Under a salt of the right form it may be a passphrase changed elsewhere: the device asks
      // for it once. The right one opens the other copy, and from then on the damage is named.
      blob("glossary").salt = otherSalt;
      await expect(a.engine.syncAll()).rejects.toThrow(PASSPHRASE_CHANGED_TEXT);
      await expect(a.engine.enableSync("correct horse")).rejects.toThrow(damaged);
      expect(await a.engine.locked()).toBe(false);
      await expect(a.engine.syncAll()).rejects.toThrow(damaged);
      expect(await a.engine.locked()).toBe(false);
    });
  });

  it("drops records that do not fit their key and refuses a blob of another dataset", async () => {
    const history = memoryGlossary().adapter;
    const a = await device(undefined, undefined, [{ ...history, name: "history", accepts: () => true }]);
    a.glossary.put("cloud", "Wolke", 10);
    await a.engine.enableSync("correct horse");
    // A hostile server cannot read or forge blobs, but it can hand back another dataset's.
    site.swap("ana@example.test", "glossary", "history");
    await expect(a.engine.syncDataset("glossary")).rejects.toThrow('the server\'s copy of "glossary" holds another dataset');
    site.swap("ana@example.test", "glossary", "history");

    // A record under the wrong key (written by a broken client with this key) is left out.
    const b = await device();
    const forged = memoryGlossary();
    forged.adapter.read = async () => ({ "*|sun": { u: 50, v: { term: "moon", translation: "x" } }, "*|rain": { u: 60, v: { term: "rain", translation: "Regen" } } });
    await b.engine.enableSync("correct horse");
    b.storage.removeItem("parlowen.sync.seen.glossary");
    const broken = new SyncEngine({ adapters: [forged.adapter], keys: b.keys, storage: b.storage, fetchFn: (u, o) => b.account.fetch(u, o), baseUrl: site.origin, now: () => clock });
    await broken.syncAll();
    await a.engine.syncAll();
    expect(a.glossary.terms()).toEqual({ cloud: "Wolke", rain: "Regen" });
    expect(a.glossary.entries.has("*|sun")).toBe(false);
  });

  it("turning off with deletion removes every server copy and the local sync state", async () => {
    const a = await device();
    a.glossary.put("sun", "Sonne", 10);
    await a.engine.enableSync("correct horse");
    a.glossary.entries.delete("*|sun");
    await a.engine.syncAll();
    expect(a.storage.getItem("parlowen.sync.deleted.glossary")).not.toBeNull();
    await a.engine.disableSync(true);
    expect(site.log.filter((r) => r.method === "DELETE").map((r) => r.path)).toEqual(["/api/sync/tm", "/api/sync/glossary", "/api/sync/history"]);
    expect(site.blob("ana@example.test", "glossary")).toBeUndefined();
    expect(a.engine.config()).toBeNull();
    expect(await a.keys.load()).toBeNull();
    expect(a.storage.getItem("parlowen.sync.seen.glossary")).toBeNull();
    expect(a.storage.getItem("parlowen.sync.deleted.glossary")).toBeNull();
    await expect(a.engine.syncDataset("glossary")).rejects.toThrow("sync is not enabled");
  });
});

describe("sync crypto", { timeout: 120_000 }, () => {
  it("opens a blob sealed elsewhere with the same passphrase, salt and parameters", async () => {
    // Sealed outside WebCrypto: PBKDF2-HMAC-SHA-256, 310000 rounds, AES-256-GCM with the tag last.
    const key = await deriveSyncKey("correct horse battery", base64ToBytes("AAECAwQFBgcICQoLDA0ODw=="));
    const envelope = await openEnvelope(key, {
      iv: "ZGVmZ2hpamtsbW5v",
      ciphertext:
        "LzxeDSf36jLNLJ0fdUT+QCg9QxpMcr2nKsA0dJ5EXXZIgY0eePUhDcWQZ20EFmlXD0+jMJc6f3wCZz1Uvk29tAaGfat0JXaUhSWmA8xAUo/Kh1cj3JDKmWaN6pHb/ob9HyqO6UGkwDT4jXp099DJX30jzc3Mu68e2eme0yAq672FsFAK8OUscYu8+VE=",
    });
    expect(envelope).toEqual({ format: 1, records: { "*|Wolke": { u: 5, v: { term: "Wolke", translation: "cloud", updatedAt: 5 } } }, tombstones: { "*|alt": 9 } });
    const other = await deriveSyncKey("correct horse battery ", base64ToBytes("AAECAwQFBgcICQoLDA0ODw=="));
    await expect(openEnvelope(other, { iv: "ZGVmZ2hpamtsbW5v", ciphertext: "AAAA" })).rejects.toBeInstanceOf(WrongPassphraseError);
  });
});
