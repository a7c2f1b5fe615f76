import { describe, expect, it } from "vitest";

import { cueTurns, joinCueLines, parseSubtitles, splitInlineTags, translateSubtitles } from "./subtitles";
import { markingOptions, sent } from "./test-support";

describe("joinCueLines", () => {
  it.each<[string[], string]>([
    [["Hello", " world "], "Hello world"],
    [["well-", "known"], "wellknown"],
    [["soft\u00AD", "ware"], "software"],
    [["今日は", "いい天気"], "今日はいい天気"],
    [["今日は", "OK"], "今日は OK"],
  ])("%j", (lines, joined) => {
    expect(joinCueLines(lines)).toBe(joined);
  });
});

describe("splitInlineTags", () => {
  it.each([
    ["<i>Whole cue</i>", "<i>", "Whole cue", "</i>"],
    ["A <b>bold</b> word", "", "A bold word", ""],
    ["<v Roger Bingham>Hi there", "<v Roger Bingham>", "Hi there", ""],
    ["<v Roger>Hi</v> there", "", "Hi there", ""],
    ["<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>です", "", "漢字です", ""],
    ["<i>Hello</i> world", "", "Hello world", ""],
    ["a < b > c <", "", "a  c <", ""],
    ["<i><b>Both</b></i>", "<i><b>", "Both", "</b></i>"],
    ["Time <00:00:01.500>tag", "", "Time tag", ""],
    ["<i>open only", "<i>", "open only", ""],
  ])("%j", (text, lead, core, trail) => {
    expect(splitInlineTags(text)).toEqual({ lead, core, trail });
  });
});

describe("cueTurns", () => {
  it.each<[string[], number[]]>([
    [["- It will perforate your stomach.", "- You could die."], [1, 1]],
    [["Where were you?", "- Out.", "– Out where?"], [1, 1, 1]],
    [["<i>- Run!</i>", "<i>- Now!</i>"], [1, 1]],
    [["<v Ann>Good morning,", "everyone.", "<v Bob>Hi."], [2, 1]],
    [["Hello", "world"], [2]],
    [["It is", "-5 degrees"], [2]],
  ])("%j", (lines, sizes) => {
    expect(cueTurns(lines).map((t) => t.length)).toEqual(sizes);
  });
});

describe("translateSubtitles", () => {
  it("keeps each speaker of a cue on a line of their own, with their dash or voice", async () => {
    const srt = "7\n00:01:02,000 --> 00:01:05,000\n- It will perforate your stomach.\n- You could die.\n";
    const options = markingOptions();
    expect(await translateSubtitles(srt, options)).toBe(
      "7\n00:01:02,000 --> 00:01:05,000\n- «It will perforate your stomach.»\n- «You could die.»\n",
    );
    expect(sent(options)).toEqual(["It will perforate your stomach.", "You could die."]);
    const vtt = "WEBVTT\n\n00:11.000 --> 00:13.000\n<v Roger Bingham>We are in New York City\n<v Neil>Hello\n";
    expect(await translateSubtitles(vtt, markingOptions())).toBe(
      "WEBVTT\n\n00:11.000 --> 00:13.000\n<v Roger Bingham>«We are in New York City»\n<v Neil>«Hello»\n",
    );
  });

  it("sends ruby text without its readings", async () => {
    const options = markingOptions();
    await translateSubtitles("WEBVTT\n\n00:01.000 --> 00:02.000\n<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>を読む\n", options);
    expect(sent(options)).toEqual(["漢字を読む"]);
  });

  it("gives back every cue as it was when nothing is translated", async () => {
    const srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Two lines</i> with a\r\n<b>bold</b> word\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n♪ <i>la</i> ♪\r\n";
    expect(await translateSubtitles(srt, { translate: async (texts) => texts })).toBe(srt);
  });

  it("translates a SubRip cue as one line and keeps numbers, timings and line ends", async () => {
    const srt = "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nworld\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>Bye</i>\r\n";
    expect(await translateSubtitles(srt, markingOptions())).toBe(
      "1\r\n00:00:01,000 --> 00:00:02,500\r\n«Hello world»\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n<i>«Bye»</i>\r\n",
    );
  });

  it("passes WebVTT headers, notes, styles and settings through", async () => {
    const vtt = [
      "\uFEFFWEBVTT - intro",
      "",
      "NOTE a comment that stays",
      "",
      "STYLE",
      "::cue { color: red }",
      "",
      "00:01.000 --> 00:02.000 align:start line:0",
      "<v Ann>Good morning",
      "",
      "intro",
      "00:02.000 --> 00:03.000",
      "♪ ♪",
      "",
      "x",
      "y",
      "00:04.000 --> 00:05.000",
      "not a cue",
      "",
    ].join("\n");
    const options = markingOptions();
    const out = await translateSubtitles(vtt, options);
    expect(sent(options)).toEqual(["Good morning"]);
    expect(out).toBe(vtt.replace("<v Ann>Good morning", "<v Ann>«Good morning»"));
  });

  it("keeps the lines of a cue whose text is only markup", async () => {
    const srt = "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n";
    expect(await translateSubtitles(srt, markingOptions())).toBe(srt);
    expect(parseSubtitles(srt).blocks[0]).toMatchObject({ kind: "cue", cue: { identifier: "1" } });
  });
});
