import { describe, expect, it } from "vitest";
import { AccountError } from "./account";
import { WrongPassphraseError, base64ToBytes, bytesToBase64 } from "./crypto";
import { focusSyncGate } from "./focus-gate";
import { datasetLine, deviceDataNote, formatSyncBytes, passphraseStrength, syncErrorText, syncPart } from "./panel-logic";
import { SyncHttpError } from "./sync-engine";

describe("the sync part the panel shows", () => {
  it.each([
    ["signed out, whatever sync's state", false, true, true, "change", "needs-account"],
    ["on without the key, even with a form open", true, true, true, "change", "locked"],
    ["on", true, true, false, "idle", "on"],
    ["on, where the enable form no longer applies", true, true, false, "enable", "on"],
    ["on, changing the passphrase", true, true, false, "change", "changing"],
    ["on, disabling", true, true, false, "disable", "disabling"],
    ["off", true, false, false, "idle", "off"],
    ["off, where the disable form no longer applies", true, false, false, "disable", "off"],
    ["off, enabling", true, false, false, "enable", "enabling"],
  ] as const)("%s", (_, signedIn, enabled, locked, choice, part) => {
    expect(syncPart(signedIn, enabled, locked, choice)).toBe(part);
  });
});

describe("passphraseStrength", () => {
  it.each<[string, string]>([
    ["abcdefg", "too-short"],
    ["abcdefgh", "weak"],
    ["abcDEF1!", "strong"],
    ["abcdefghijkl", "okay"],
    ["abcdefghijklmnop", "strong"],
    ["abcdefG1", "okay"],
  ])("%s is %s", (text, strength) => {
    expect(passphraseStrength(text)).toBe(strength);
  });
});

describe("formatSyncBytes and dataset lines", () => {
  it.each<[number, string]>([
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.00 MB"],
  ])("%d → %s", (n, text) => {
    expect(formatSyncBytes(n)).toBe(text);
  });

  it("writes a saved status and a missing one", () => {
    expect(datasetLine("Glossary", { records: 1, bytes: 2048, at: "T" }, (at) => `<${at}>`)).toBe("Glossary: 1 record · 2.0 KB encrypted · last synced <T>");
    expect(datasetLine("History", undefined, String)).toBe("History: not synced yet");
  });
});

describe("sign-out note", () => {
  it.each<[{ glossary: number; history: number }, string | null]>([
    [{ glossary: 0, history: 0 }, null],
    [{ glossary: 1, history: 0 }, "1 glossary term"],
    [{ glossary: 2, history: 1 }, "1 history entry and 2 glossary terms"],
    [{ glossary: 0, history: 5 }, "5 history entries"],
  ])("%o", (counts, parts) => {
    const note = deviceDataNote(counts);
    if (parts === null) expect(note).toBeNull();
    else expect(note).toBe(`Signing out leaves your work on this device: ${parts}. That is what makes it work offline, and the next person to open this app can see it.`);
  });
});

describe("sync error text", () => {
  it.each<[unknown, string]>([
    [new WrongPassphraseError(), "wrong passphrase — this data was encrypted with a different passphrase"],
    [new AccountError(401, "unauthorized"), "You were signed out on the server. Sign in again."],
    [new SyncHttpError(500, "PUT /api/sync/history → 500"), "PUT /api/sync/history → 500."],
  ])("%s", (error, text) => {
    expect(syncErrorText(error)).toBe(text);
  });
});

describe("focus sync gate", () => {
  it("syncs at the first focus, not again within five minutes, and again after", () => {
    let now = 0;
    const due = focusSyncGate(() => now);
    expect(due()).toBe(true);
    now = 4 * 60_000;
    expect(due()).toBe(false);
    now = 5 * 60_000;
    expect(due()).toBe(true);
  });
});

describe("base64", () => {
  it("encodes large payloads in one piece, with padding only at the end", () => {
    const bytes = new Uint8Array(100_001);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) % 256;
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString("base64"));
    expect(text.indexOf("=")).toBe(text.length - 1);
    expect(Buffer.from(base64ToBytes(text)).equals(Buffer.from(bytes))).toBe(true);
  });
});
