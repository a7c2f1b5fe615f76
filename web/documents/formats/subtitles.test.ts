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
  it.each<[string, string[], string[]]>([
    ["<i>Whole cue</i>", ["", "Whole cue", ""], ["<i>", "</i>"]],
    ["A <b>bold</b> word", ["A ", "bold", " word"], ["<b>", "</b>"]],
    ["<v Roger Bingham>Hi there", ["", "Hi there"], ["<v Roger Bingham>"]],
    ["<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>です", ["", "漢", "字", "です"], ["<ruby>", "<rt>かん</rt>", "<rt>じ</rt></ruby>"]],
    ["<ruby>読<rt>よ</ruby>む", ["", "読", "む"], ["<ruby>", "<rt>よ</ruby>"]],
    ["a < b > c <", ["a ", " c <"], ["< b >"]],
    ["<i><b>Both</b></i>", ["", "Both", ""], ["<i><b>", "</b></i>"]],
    ["<00:01.000>Hee!<00:01.500> Hee!", ["", "Hee!", " Hee!"], ["<00:01.000>", "<00:01.500>"]],
    ["plain", ["plain"], []],
  ])("%j", (text, pieces, marks) => {
    expect(splitInlineTags(text)).toEqual({ pieces, marks });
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

  it("keeps inner markup, ruby readings and timestamps where they stood", async () => {
    const cue = (text: string) => `WEBVTT\n\n00:01.000 --> 00:02.000\n${text}\n`;
    const ruby = markingOptions();
    expect(await translateSubtitles(cue("<ruby>漢字<rt>かんじ</rt></ruby>を読む"), ruby, "vtt")).toBe(cue("<ruby>«漢字<rt>かんじ</rt></ruby>を読む»"));
    expect(sent(ruby)).toEqual(["漢字 `1` を読む"]);
    const reversed = { translate: async (texts: string[]) => texts.map((t) => t.split(" ").reverse().join(" ")) };
    expect(await translateSubtitles(cue("<00:01.000>Hee!<00:01.500> Haw!"), reversed, "vtt")).toBe(cue("<00:01.000>Haw!<00:01.500> Hee!"));
    expect(await translateSubtitles(cue("A <b>bold</b> word"), markingOptions(), "vtt")).toBe(cue("«A <b>bold</b> word»"));
  });

  it("sends WebVTT character references as their characters and writes them back escaped", async () => {
    const options = markingOptions();
    const vtt = "WEBVTT\n\n00:01.000 --> 00:02.000\nTom &amp; Jerry &lt;3&gt;&nbsp;&lrm;ok\n";
    expect(await translateSubtitles(vtt, options, "vtt")).toBe("WEBVTT\n\n00:01.000 --> 00:02.000\n«Tom &amp; Jerry &lt;3&gt;&nbsp;&lrm;ok»\n");
    expect(sent(options)).toEqual(["Tom & Jerry <3>\u00A0\u200Eok"]);
    // SubRip has no references: the text is sent as written.
    const srt = markingOptions();
    await translateSubtitles("1\n00:00:01,000 --> 00:00:02,000\nTom &amp; Jerry\n", srt, "srt");
    expect(sent(srt)).toEqual(["Tom &amp; Jerry"]);
  });

  it("reads lone CR line ends and keeps each line's own end", async () => {
    const cr = "1\r00:00:01,000 --> 00:00:02,000\rHello\r\r2\r00:00:03,000 --> 00:00:04,000\rBye\r";
    const options = markingOptions();
    expect(await translateSubtitles(cr, options)).toBe(cr.replace("Hello", "«Hello»").replace("Bye", "«Bye»"));
    const mixed = "1\r\n00:00:01,000 --> 00:00:02,000\nHello\r\n\n2\n00:00:03,000 --> 00:00:04,000\r\n♪\n";
    expect(await translateSubtitles(mixed, markingOptions())).toBe(mixed.replace("Hello", "«Hello»"));
  });

  it.each<[string, string, "srt" | "vtt", string]>([
    ["a text without timings", "Hello\nworld\n", "srt", '"00:00:01,000 --> 00:00:02,000"'],
    ["a WebVTT header alone", "WEBVTT\n\nNOTE nothing here\n", "vtt", '"00:00:01.000 --> 00:00:02.000"'],
    ["an empty file", "", "srt", '"00:00:01,000 --> 00:00:02,000"'],
  ])("refuses %s as a file without cues", async (_, text, format, timing) => {
    const options = markingOptions();
    await expect(translateSubtitles(text, options, format)).rejects.toThrow(
      `This ${format.toUpperCase()} file holds no cue: no timing line such as ${timing} was found.`,
    );
    expect(options.calls).toEqual([]);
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
