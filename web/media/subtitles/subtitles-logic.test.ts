import { describe, expect, it } from "vitest";
import {
  cpsTooltip,
  cueClock,
  cueCps,
  formatTimestamp,
  renderSubtitles,
  shapeCues,
  splitLongCue,
  subtitleExportKinds,
  subtitleFileName,
  toBilingualSrt,
  toSrt,
  toTranscript,
  toVtt,
  type TimedCue,
} from "./subtitles-logic";

const cue = (text: string, startMs: number, endMs: number): TimedCue => ({ text, startMs, endMs });

describe("shapeCues", () => {
  it.each([
    [
      // The split falls at 8/28 of the time; the first half then keeps its 100 ms gap.
      "a 9 s cue splits at the sentence end nearest the 7/9 point",
      [cue("One two. Three four five six.", 0, 9000)],
      [cue("One two.", 0, 2471), cue("Three four five six.", 2571, 9000)],
    ],
    ["a 9 s cue without white space stays whole and is cut to 7 s", [cue("Onetwothreefourfive", 0, 9000)], [cue("Onetwothreefourfive", 0, 7000)]],
    [
      "a tiny cue 200 ms after the previous one merges, then is lengthened to 1 s",
      [cue("Yes.", 0, 400), cue("Okay.", 600, 900)],
      [cue("Yes. Okay.", 0, 1000)],
    ],
    [
      "a cue ending 50 ms before the next keeps a 100 ms gap",
      [cue("A first full sentence here.", 3000, 5000), cue("And a second one after it.", 5050, 7000)],
      [cue("A first full sentence here.", 3000, 4950), cue("And a second one after it.", 5050, 7000)],
    ],
    [
      "a tiny cue too far after the previous one stays apart",
      [cue("A first full sentence here.", 0, 2000), cue("Yes.", 2400, 3600)],
      [cue("A first full sentence here.", 0, 2000), cue("Yes.", 2400, 3600)],
    ],
    [
      "a tiny cue that would make the joined cue too long stays apart",
      [cue("A first full sentence here.", 0, 6900), cue("Yes.", 7000, 8000)],
      [cue("A first full sentence here.", 0, 6900), cue("Yes.", 7000, 8000)],
    ],
    [
      "white space is folded, empty and backwards cues dropped, cues sorted by start",
      [cue("  second\n  cue  text here ", 5000, 7000), cue("   ", 0, 1000), cue("bad", 3000, 2000), cue("first cue text here", 1000, 3000), cue("nan", Number.NaN, 5)],
      [cue("first cue text here", 1000, 3000), cue("second cue text here", 5000, 7000)],
    ],
    ["a clause end is used when no sentence ends", [cue("one two, three four five six seven", 0, 9000)], [cue("one two,", 0, 2082), cue("three four five six seven", 2182, 9000)]],
  ])("%s", (_name, segments, expected) => {
    expect(shapeCues(segments)).toEqual(expected);
  });

  it("splits a very long cue until every part fits", () => {
    const text = Array.from({ length: 12 }, (_, i) => `Sentence number ${i}.`).join(" ");
    const parts = splitLongCue(cue(text, 0, 60000), 7000);
    expect(parts.length).toBeGreaterThan(8);
    expect(parts.every((p) => p.endMs - p.startMs <= 7000)).toBe(true);
    expect(parts.map((p) => p.text).join(" ")).toBe(text);
    expect(parts[0].startMs).toBe(0);
    expect(parts.at(-1)!.endMs).toBe(60000);
  });

  it("takes the given options over the defaults", () => {
    expect(shapeCues([cue("Yes.", 0, 400)], { minDurMs: 500 })).toEqual([cue("Yes.", 0, 500)]);
  });
});

describe("cueCps", () => {
  it.each([
    ["a".repeat(34), 0, 2000, 17],
    ["a".repeat(34), 0, 1900, 17.9],
    ["ab\ncd", 0, 1000, 4],
    ["x", 1000, 1000, Infinity],
  ])("%s over %s–%s ms → %s", (text, start, end, cps) => expect(cueCps(text, start, end)).toBe(cps));

  it.each([
    [17, "17 characters per second"],
    [17.9, "17.9 characters per second — above the 17 cps reading guideline"],
    [Infinity, "∞ characters per second — above the 17 cps reading guideline"],
  ])("tooltip for %s", (cps, text) => expect(cpsTooltip(cps)).toBe(text));
});

describe("timestamps", () => {
  it.each([
    [0, ",", "00:00:00,000"],
    [-5, ",", "00:00:00,000"],
    [1234.6, ".", "00:00:01.235"],
    [3_723_004, ",", "01:02:03,004"],
    [360_000_000, ",", "100:00:00,000"],
  ])("%s ms with %s → %s", (ms, sep, text) => expect(formatTimestamp(ms, sep)).toBe(text));

  it.each([
    [0, "0:00.0"],
    [65_432, "1:05.4"],
    [59_960, "1:00.0"],
  ])("the cue list shows %s ms as %s", (ms, text) => expect(cueClock(ms)).toBe(text));
});

describe("writers", () => {
  const cues = [cue("Hello there.", 0, 1500), cue("General Kenobi!", 2000, 4250)];

  it("writes SRT with a blank line between cues and one final line break", () => {
    expect(toSrt(cues)).toBe("1\n00:00:00,000 --> 00:00:01,500\nHello there.\n\n2\n00:00:02,000 --> 00:00:04,250\nGeneral Kenobi!\n");
  });

  it("writes WebVTT with its header and dotted milliseconds", () => {
    expect(toVtt(cues)).toBe("WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.500\nHello there.\n\n2\n00:00:02.000 --> 00:00:04.250\nGeneral Kenobi!\n");
  });

  it("writes a transcript and a bilingual SRT, keeping the own text where a translation is missing", () => {
    expect(toTranscript(cues)).toBe("Hello there.\nGeneral Kenobi!");
    expect(toBilingualSrt(cues, ["  Hola.  ", ""])).toBe(
      "1\n00:00:00,000 --> 00:00:01,500\nHola.\nHello there.\n\n2\n00:00:02,000 --> 00:00:04,250\nGeneral Kenobi!\n",
    );
  });

  it.each([
    ["srt", [], "1\n00:00:00,000 --> 00:00:01,500\nHello there.\n\n2\n00:00:02,000 --> 00:00:04,250\nGeneral Kenobi!\n"],
    ["txt", ["Hola.", ""], "Hola.\nGeneral Kenobi!"],
    ["vtt", ["Hola.", "¡General Kenobi!"], "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.500\nHola.\n\n2\n00:00:02.000 --> 00:00:04.250\n¡General Kenobi!\n"],
    ["bilingual", ["Hola.", ""], "1\n00:00:00,000 --> 00:00:01,500\nHola.\nHello there.\n\n2\n00:00:02,000 --> 00:00:04,250\nGeneral Kenobi!\n"],
  ] as const)("renders %s", (kind, translations, text) => {
    expect(renderSubtitles(kind, cues, translations)).toBe(text);
  });
});

describe("exports and file names", () => {
  it("offers the bilingual file only when translated", () => {
    expect(subtitleExportKinds(false)).toEqual(["srt", "vtt", "txt"]);
    expect(subtitleExportKinds(true)).toEqual(["srt", "vtt", "txt", "bilingual"]);
  });

  it.each([
    ["talk.mp4", "srt", "es", "talk.es.srt"],
    ["talk.mp4", "bilingual", "es", "talk.bilingual.srt"],
    ["talk.mp4", "txt", null, "talk.txt"],
    ["my.talk.webm", "vtt", "pt-BR", "my.talk.pt-BR.vtt"],
    ["movie", "srt", null, "movie.srt"],
    [".srt", "srt", null, "subtitles.srt"],
    ["clip.", "srt", null, "clip..srt"],
    ["интервью.mp3", "txt", "en", "интервью.en.txt"],
  ] as const)("%s as %s (target %s) → %s", (name, kind, target, expected) => {
    expect(subtitleFileName(name, kind, target)).toBe(expected);
  });
});
