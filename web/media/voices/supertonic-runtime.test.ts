// The Supertonic loader and synthesis against the real ONNX runtime, on a tiny pack with
// the real layout and tensor names: a wrong name, type or shape fails inside the runtime
// (the browser runtime, here on its WebAssembly backend in Node).
import * as ort from "onnxruntime-web";
import { describe, expect, it } from "vitest";

import { LEVEL, SAMPLE_RATE, SECONDS_PER_ID, SUPERTONIC_REPO, tinySupertonicFiles } from "../../../tests/support/tiny-supertonic.mjs";
import { CATALOG } from "./catalog";
import { SUPERTONIC_SPEED, chunkText, latentFrames, loadSupertonicVoice, normalizeForSupertonic, type OrtLike } from "./supertonic";
import type { HttpResponseLike } from "./voice-cache";

const files = tinySupertonicFiles() as Record<string, string | Uint8Array>;
const entry = (id: string) => CATALOG.find((e) => e.id === id);

async function load(id: string) {
  const answer = (url: string) => {
    const body = files[url.split("/resolve/main/")[1]];
    return new Response(body as BodyInit) as unknown as HttpResponseLike;
  };
  return loadSupertonicVoice(SUPERTONIC_REPO, { match: async () => undefined, put: async () => undefined }, {
    hubHost: "http://hub.test",
    loadOrt: async () => ort as unknown as OrtLike,
    fetch: async (url) => answer(url),
  }, entry(id));
}

const chunkSamples = (text: string, lang: string) => {
  const ids = normalizeForSupertonic(text, lang).length;
  const chunk = 160 * 2;
  return latentFrames((ids * SECONDS_PER_ID) / SUPERTONIC_SPEED, SAMPLE_RATE, chunk) * chunk;
};

describe("Supertonic on the real runtime", () => {
  it("speaks a short text in one chunk at the configured rate", async () => {
    const synth = await load("supertonic-ita");
    const out = await synth("Ciao a tutti");
    expect(out.sampling_rate).toBe(SAMPLE_RATE);
    expect(out.audio.length).toBe(chunkSamples("Ciao a tutti", "it"));
    // After four steps the latent is the mask itself: the vocoder's steady level.
    expect(out.audio[0]).toBeCloseTo(LEVEL, 5);
    expect(out.audio[out.audio.length - 1]).toBeCloseTo(LEVEL, 5);
  });

  it("speaks a long Japanese text chunk by chunk with 0.3 s pauses", async () => {
    const synth = await load("supertonic-jpn");
    const text = "今日はいい天気ですね".repeat(70);
    const chunks = chunkText(text, 120);
    expect(chunks.length).toBeGreaterThanOrEqual(6);
    const out = await synth(text);
    const pause = Math.floor(0.3 * SAMPLE_RATE);
    const spoken = chunks.map((c) => chunkSamples(c, "ja"));
    expect(out.audio.length).toBe(spoken.reduce((a, b) => a + b, 0) + pause * (chunks.length - 1));
    const gap = out.audio.subarray(spoken[0], spoken[0] + pause);
    expect(gap.every((v) => v === 0)).toBe(true);
    expect(out.audio[spoken[0] + pause]).toBeCloseTo(LEVEL, 5);
  });
});
