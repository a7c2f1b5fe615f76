import { describe, expect, it } from "vitest";

import {
  CAPPED_RATIO,
  dubFileName,
  duckingEnvelope,
  fitPlan,
  fitToSlot,
  groupCues,
  slotLength,
  speechIslands,
  timeStretch,
  type TimedSpan,
} from "./timeline";

const cue = (text: string, startMs: number, endMs: number): TimedSpan => ({ text, startMs, endMs });

describe("groupCues", () => {
  it.each<[string, TimedSpan[], [string, number, number][]]>([
    ["a pause under 350 ms joins", [cue("a", 0, 1000), cue("b", 1200, 2000)], [["a b", 0, 2000]]],
    ["a pause of 400 ms splits", [cue("a", 0, 1000), cue("b", 1400, 2000)], [["a", 0, 1000], ["b", 1400, 2000]]],
    ["exactly 350 ms splits", [cue("a", 0, 1000), cue("b", 1350, 2000)], [["a", 0, 1000], ["b", 1350, 2000]]],
    ["a group stops at 8 s", [cue("a", 0, 4000), cue("b", 4100, 8000), cue("c", 8100, 8200)], [["a b", 0, 8000], ["c", 8100, 8200]]],
    ["empty and backwards cues skipped", [cue("  ", 0, 500), cue("x", 900, 900), cue(" y ", 1000, 1500), cue("z", 1600, 1400)], [["y", 1000, 1500]]],
    ["an overlapping cue keeps the later end", [cue("a", 0, 3000), cue("b", 1000, 2000)], [["a b", 0, 3000]]],
  ])("%s", (_, cues, groups) => {
    const made = groupCues(cues);
    expect(made.map((g) => [g.text, g.startMs, g.endMs])).toEqual(groups);
    expect(made.map((g) => g.index)).toEqual(groups.map((_, i) => i));
  });

  it("takes its limits from the options", () => {
    const cues = [cue("a", 0, 1000), cue("b", 1500, 2000)];
    expect(groupCues(cues, { minSilenceMs: 600 })).toHaveLength(1);
    expect(groupCues(cues, { minSilenceMs: 600, maxGroupMs: 1500 })).toHaveLength(2);
  });
});

describe("slotLength", () => {
  it.each<[string, number | undefined, number]>([
    ["up to 100 ms before the next line", 5000, 4900],
    ["never shorter than the line itself", 2050, 2000],
    ["the line's own length with no next start", undefined, 2000],
  ])("%s", (_, next, slot) => {
    expect(slotLength(cue("a", 0, 2000), next)).toBe(slot);
  });
});

describe("fitting speech to its slot", () => {
  it.each<[number, number, object]>([
    [0, 1000, { kind: "accept", overrun: 0 }],
    [800, 0, { kind: "accept", overrun: 0 }],
    [1000, 1000, { kind: "accept", overrun: 0 }],
    [999.6, 1000, { kind: "accept", overrun: 0 }],
    [700.4, 1000, { kind: "pad", padMs: 300 }],
    [1080, 1000, { kind: "accept" }],
    [1350, 1000, { kind: "compress" }],
    [1351, 1000, { kind: "compress-capped", ratio: CAPPED_RATIO }],
  ])("speech of %d ms in %d ms", (speech, slot, plan) => {
    expect(fitPlan(speech, slot)).toMatchObject(plan);
  });

  // One sample per millisecond, so sample counts read as milliseconds.
  const speech = (ms: number) => Float32Array.from({ length: ms }, (_, i) => Math.sin(i / 3));
  it.each<[number, string, number, string | undefined]>([
    [1060, "accept", 1060, undefined],
    [1150, "compress", 1000, undefined],
    [1250, "compress", 1000, "Group 3: speech compressed 25% to fit its slot — a slight speed-up may be audible."],
    [
      1500,
      "compress-capped",
      1111,
      "Group 3: the translation runs 50% over its time slot — compressed to the 35% ceiling, so it still spills ~11% into the next pause. Editing this line shorter would fix it.",
    ],
    [600, "pad", 600, undefined],
  ])("%d ms of speech in a 1000 ms slot", (ms, kind, length, warning) => {
    const fitted = fitToSlot(speech(ms), 1000, 1000, 2);
    expect(fitted.fit.kind).toBe(kind);
    expect(fitted.audio.length).toBe(length);
    expect(fitted.warning).toBe(warning);
  });
});

describe("timeStretch", () => {
  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])("refuses the ratio %d", (ratio) => {
    expect(() => timeStretch(new Float32Array(10), 16000, ratio)).toThrow(`invalid stretch ratio: ${ratio}`);
  });

  it("copies for a ratio near 1, and cuts or pads input shorter than its window", () => {
    const input = Float32Array.from([1, 2, 3, 4]);
    const copy = timeStretch(input, 16000, 1.0005);
    expect(copy).toEqual(input);
    expect(copy).not.toBe(input);
    expect(timeStretch(new Float32Array(0), 16000, 2)).toHaveLength(0);
    // At 100 Hz the window is 5 samples, made even: 6.
    expect(Array.from(timeStretch(input, 100, 0.5))).toEqual([1, 2]);
    expect(Array.from(timeStretch(input, 100, 1.5))).toEqual([1, 2, 3, 4, 0, 0]);
  });

  // Power of one frequency (a single DFT bin) over the samples.
  const power = (samples: Float32Array, rate: number, hz: number) => {
    let re = 0;
    let im = 0;
    samples.forEach((v, i) => {
      re += v * Math.cos((2 * Math.PI * hz * i) / rate);
      im += v * Math.sin((2 * Math.PI * hz * i) / rate);
    });
    return (re * re + im * im) / samples.length;
  };

  it.each([0.75, 1 / 1.35, 1.25])("changes the length by %d and keeps the pitch", (ratio) => {
    const rate = 8000;
    const tone = Float32Array.from({ length: rate }, (_, i) => Math.sin((2 * Math.PI * 200 * i) / rate));
    const out = timeStretch(tone, rate, ratio);
    expect(out.length).toBe(Math.round(rate * ratio));
    // Resampling would move the tone to 200 / ratio Hz; a stretch leaves it at 200 Hz.
    expect(power(out, rate, 200)).toBeGreaterThan(20 * power(out, rate, 200 / ratio));
  });

  it("keeps a steady level: the windows' overlap is divided out", () => {
    const out = timeStretch(new Float32Array(4000).fill(0.5), 8000, 0.8);
    const inner = out.subarray(400, out.length - 400);
    expect(Math.min(...inner)).toBeCloseTo(0.5, 5);
    expect(Math.max(...inner)).toBeCloseTo(0.5, 5);
  });
});

describe("ducking", () => {
  const line = (startMs: number, ms: number) => ({ startMs, audio: new Float32Array(ms), sampleRate: 1000 });

  it.each<[string, ReturnType<typeof line>[], [number, number][]]>([
    ["lines 200 ms apart are one island", [line(0, 1000), line(1200, 500)], [[0, 1700]]],
    ["lines 300 ms apart are two", [line(0, 1000), line(1300, 500)], [[0, 1000], [1300, 1800]]],
    ["sorted by start, empty audio dropped", [line(5000, 100), line(0, 0), line(1000, 100)], [[1000, 1100], [5000, 5100]]],
    ["a line inside another keeps the later end", [line(0, 2000), line(500, 100)], [[0, 2000]]],
  ])("%s", (_, groups, islands) => {
    expect(speechIslands(groups).map((i) => [i.startMs, i.endMs])).toEqual(islands);
  });

  it("dips to -13 dB under each island with 120 ms ramps, clamped to the media", () => {
    const g = 10 ** (-13 / 20);
    expect(g).toBeCloseTo(0.224, 3);
    const points = duckingEnvelope(
      [
        { startMs: 50, endMs: 1000 },
        { startMs: 1100, endMs: 2950 },
      ],
      3000,
    );
    expect(points.map((p) => [p.timeMs, Number(p.gain.toFixed(3))])).toEqual([
      [0, 1],
      [0, 1],
      [50, 0.224],
      [1000, 0.224],
      [1120, 1],
      // The next ramp would start at 980, before the last point: it is held back to 1120.
      [1120, 1],
      [1120, 0.224],
      [2950, 0.224],
      [3000, 1],
    ]);
    expect(duckingEnvelope([], 1000)).toEqual([{ timeMs: 0, gain: 1 }]);
  });
});

describe("dubFileName", () => {
  it.each<[string, string | undefined, string, string]>([
    ["talk.mp4", "spa_Latn", "wav", "talk.es.wav"],
    ["talk.mp4", "spa_Latn", "srt", "talk.es.srt"],
    ["my.talk.webm", "zho_Hant", "wav", "my.talk.zh-Hant.wav"],
    ["movie", undefined, "wav", "movie.wav"],
    [".mp4", "ita_Latn", "srt", "dub.it.srt"],
    ["", undefined, "wav", "dub.wav"],
  ])("%s into %s as %s", (name, target, extension, expected) => {
    expect(dubFileName(name, target, extension)).toBe(expected);
  });
});
