import { describe, expect, it } from "vitest";

import {
  CATALOG,
  SUPERTONIC_PACK_ID,
  downloadFolder,
  fastestVoiceFor,
  fromFlores,
  ortWasmProxy,
  ttsWasmThreads,
  voiceLang,
  voicesBySize,
  voicesForLang,
} from "./catalog";

const ids = (rows: readonly { id: string }[]) => rows.map((r) => r.id);

describe("voice catalogue", () => {
  it("holds every voice once, sized and sourced by its provider, Supertonic in one shared pack", () => {
    expect(CATALOG).toHaveLength(44);
    expect(new Set(ids(CATALOG)).size).toBe(44);
    for (const entry of CATALOG) {
      expect(entry.id).toBe(`${entry.providerId}-${entry.lang}`);
      if (entry.providerId === "mms") {
        expect(entry.sizeMB).toBe(39);
        expect(entry.modelId).toMatch(new RegExp(`^(Norvane/mms-tts-|rendel407/parlowen-mms-tts-)${entry.lang}$`));
        expect(entry.packId).toBeUndefined();
        expect(downloadFolder(entry)).toBe(entry.id);
      } else {
        expect(entry.sizeMB).toBe(198);
        expect(entry.modelId).toBe("rendel407/parlowen-supertonic-3-q8ve");
        expect(entry.engineLang).toMatch(/^[a-z]{2}$/);
        expect(downloadFolder(entry)).toBe(SUPERTONIC_PACK_ID);
      }
    }
    expect(CATALOG.filter((e) => e.providerId === "supertonic")).toHaveLength(22);
    expect(CATALOG.find((e) => e.id === "supertonic-jpn")?.engineLang).toBe("ja");
  });

  it.each<[string, string, string | null]>([
    ["Arabic's FLORES code is aliased", "arb_Arab", "mms-ara"],
    ["Persian's FLORES alias", "pes_Arab", "mms-fas"],
    ["MMS wins over an earlier Supertonic row", "tur_Latn", "mms-tur"],
    ["Supertonic where it is the only voice", "ita_Latn", "supertonic-ita"],
    ["no voice", "zho_Hans", null],
    ["code trimmed and lower-cased", " SPA_Latn", "mms-spa"],
    ["a bare ISO code", "jpn", "supertonic-jpn"],
  ])("fromFlores: %s", (_, code, id) => {
    expect(fromFlores(code)?.id ?? null).toBe(id);
  });

  it("orders a language's voices by speed or by size, and leaves the large pack out on request", () => {
    expect(ids(voicesForLang("spa_Latn"))).toEqual(["supertonic-spa", "mms-spa"]);
    expect(ids(voicesBySize("spa_Latn"))).toEqual(["mms-spa", "supertonic-spa"]);
    expect(fastestVoiceFor("spa_Latn")?.id).toBe("supertonic-spa");
    expect(fastestVoiceFor("spa_Latn", { allowLargePack: false })?.id).toBe("mms-spa");
    expect(fastestVoiceFor("ita_Latn", { allowLargePack: false })).toBeNull();
    expect(fastestVoiceFor("zho_Hans")).toBeNull();
    expect(voiceLang("arb_Arab")).toBe("ara");
  });

  it.each<[number, number]>([
    [1, 2],
    [3, 2],
    [4, 3],
    [5, 4],
    [16, 4],
    [0, 3],
    [-2, 3],
    [Number.NaN, 3],
  ])("synthesis threads for %d cores: %d", (cores, threads) => {
    expect(ttsWasmThreads(cores)).toBe(threads);
  });

  it("uses the proxy worker unless the caller owns one", () => {
    expect(ortWasmProxy()).toBe(true);
    expect(ortWasmProxy({ callerOwnsWorker: true })).toBe(false);
  });
});
