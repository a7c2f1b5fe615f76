import { describe, expect, it } from "vitest";
import {
  appendSegments,
  chunksToSegments,
  downloadFraction,
  floresFromWhisper,
  preferredSpeechModel,
  recognitionWindows,
  resampleTo16k,
  speechStoreName,
  sttWasmThreads,
  whisperLanguage,
  type SpeechSegment,
} from "./speech-logic";

const S = 16000;
const seconds = (windows: { start: number; end: number }[]) => windows.map((w) => [w.start / S, w.end / S]);

describe("recognitionWindows", () => {
  it.each([
    ["a 10-minute file", 600, [[0, 30], [25, 145], [140, 260], [255, 375], [370, 490], [485, 600]]],
    ["a file shorter than the first window", 12, [[0, 12]]],
    ["exactly the first window", 30, [[0, 30]]],
    ["one sample past the first window", 30 + 1 / S, [[0, 30], [25, 30 + 1 / S]]],
    ["an empty file", 0, []],
  ])("%s", (_name, lengthS, expected) => {
    expect(seconds(recognitionWindows(Math.round(lengthS * S)))).toEqual(expected);
  });

  it("covers every sample, each later window overlapping the previous by 5 s", () => {
    const windows = recognitionWindows(S * 1000 + 123);
    expect(windows.at(-1)!.end).toBe(S * 1000 + 123);
    for (let i = 1; i < windows.length; i++) {
      expect(windows[i - 1].end - windows[i].start).toBe(5 * S);
      expect(windows[i].end - windows[i].start).toBeLessThanOrEqual(120 * S);
    }
  });
});

describe("chunksToSegments", () => {
  it("places chunks in media time, skipping empty text and unknown starts, ending open ones at the window end", () => {
    const chunks = [
      { text: "  Hello there. ", timestamp: [0, 2.5] },
      { text: "   ", timestamp: [2.5, 3] },
      { text: "lost", timestamp: [null, 4] },
      { text: "open", timestamp: [4.0004, null] },
      { text: "backwards", timestamp: [6, 6] },
      { text: 42, timestamp: [7, 8] },
    ];
    expect(chunksToSegments(chunks, 25000, 145000)).toEqual([
      { text: "Hello there.", startMs: 25000, endMs: 27500 },
      { text: "open", startMs: 29000, endMs: 145000 },
    ]);
  });
});

describe("appendSegments", () => {
  const seg = (startMs: number, endMs: number, text = "x"): SpeechSegment => ({ text, startMs, endMs });
  it.each([
    ["starts 100 ms before the last end: kept from that end", seg(9900, 12000), [seg(10000, 12000)], 12000],
    ["starts 250 ms before it: kept", seg(9750, 12000), [seg(10000, 12000)], 12000],
    ["starts 300 ms before it: dropped", seg(9700, 12000), [], 10000],
    ["ends before the last end once moved: dropped", seg(9900, 10000), [], 10000],
    ["starts after it: kept as it is", seg(10500, 11000), [seg(10500, 11000)], 11000],
  ])("a segment that %s", (_name, incoming, added, lastEnd) => {
    const kept: SpeechSegment[] = [];
    expect(appendSegments(kept, [incoming], 10000)).toBe(lastEnd);
    expect(kept).toEqual(added);
  });

  it("judges each segment against the end of the one kept just before it", () => {
    const kept: SpeechSegment[] = [];
    appendSegments(kept, [seg(0, 5000, "a"), seg(4900, 8000, "b"), seg(7600, 9000, "c")], 0);
    expect(kept).toEqual([seg(0, 5000, "a"), seg(5000, 8000, "b")]);
  });
});

describe("resampleTo16k", () => {
  it("copies samples at 16000.5 Hz without resampling", () => {
    const input = Float32Array.from([0.1, 0.2, 0.3]);
    const out = resampleTo16k(input, 16000.5);
    expect([...out]).toEqual([...input]);
    expect(out).not.toBe(input);
  });

  it("turns one second at 44100 Hz into 16000 samples by linear interpolation", () => {
    const input = Float32Array.from({ length: 44100 }, (_, i) => i);
    const out = resampleTo16k(input, 44100);
    expect(out.length).toBe(16000);
    expect(out[1]).toBeCloseTo(44100 / 16000, 3);
    expect(out[15999]).toBeCloseTo(15999 * (44100 / 16000), 1);
  });

  it("upsamples 8000 Hz, holding the last sample at the end", () => {
    expect([...resampleTo16k(Float32Array.from([0, 1]), 8000)]).toEqual([0, 0.5, 1, 1]);
  });

  it("keeps one sample of a clip shorter than one output step", () => {
    expect(resampleTo16k(Float32Array.from([0.5]), 48000).length).toBe(1);
  });

  it.each([0, -44100, Number.NaN])("refuses a rate of %s", (rate) => {
    expect(() => resampleTo16k(new Float32Array(4), rate)).toThrow(`invalid sample rate: ${rate}`);
  });
});

describe("language codes", () => {
  it.each([
    ["nb-NO", "no"],
    ["pt_BR", "pt"],
    ["ZH-Hant", "zh"],
    ["en", "en"],
  ])("whisperLanguage(%s) = %s", (tag, code) => expect(whisperLanguage(tag)).toBe(code));

  it.each([
    ["no", "nob_Latn"],
    ["norwegian", "nob_Latn"],
    [" ES ", "spa_Latn"],
    ["spanish", "spa_Latn"],
    ["<|de|>", "deu_Latn"],
    ["zh", "zho_Hans"],
    ["xx", null],
    ["klingon", null],
    ["", null],
    [null, null],
  ])("floresFromWhisper(%s) = %s", (code, flores) => expect(floresFromWhisper(code)).toBe(flores));
});

describe("models and resources", () => {
  it.each([
    [undefined, "tiny"],
    [4, "tiny"],
    [7.9, "tiny"],
    [8, "small"],
    [16, "small"],
  ])("device memory %s → %s", (memory, key) => expect(preferredSpeechModel(memory)).toBe(key));

  it("names the stores", () => {
    expect(speechStoreName("tiny")).toBe("parlowen-stt");
    expect(speechStoreName("small")).toBe("parlowen-stt-small");
  });

  it.each([
    [undefined, 3],
    [1, 2],
    [4, 3],
    [16, 4],
  ])("%s logical processors → %s recogniser threads", (cores, threads) => expect(sttWasmThreads(cores)).toBe(threads));

  it("moves the download share from 5 % to at most 85 %", () => {
    expect(downloadFraction(0, 154)).toBeCloseTo(0.05);
    expect(downloadFraction(77_000_000, 154)).toBeCloseTo(0.45);
    expect(downloadFraction(400_000_000, 154)).toBe(0.85);
  });
});
