import { describe, expect, it } from "vitest";

import { translateDocument } from "./registry";
import { markingOptions, sent } from "./test-support";
import { UnreadableTextError, decodeTextFile, encodeTextFile } from "./text-encoding";

const units16 = (text: string, little: boolean) =>
  Array.from(text).flatMap((c) => {
    const code = c.charCodeAt(0);
    return little ? [code & 0xff, code >> 8] : [code >> 8, code & 0xff];
  });
const units32 = (text: string, little: boolean) =>
  Array.from(text).flatMap((c) => {
    const code = c.codePointAt(0)!;
    const be = [code >>> 24, (code >> 16) & 0xff, (code >> 8) & 0xff, code & 0xff];
    return little ? be.reverse() : be;
  });

const SAMPLE = "Caf\u00e9 \u20ac 1\n";

describe("text file encodings", () => {
  it.each<[string, number[], string, boolean]>([
    ["UTF-8", [...new TextEncoder().encode(SAMPLE)], "utf-8", false],
    ["UTF-8 with a mark", [0xef, 0xbb, 0xbf, ...new TextEncoder().encode(SAMPLE)], "utf-8", true],
    ["UTF-16LE", [0xff, 0xfe, ...units16(SAMPLE, true)], "utf-16le", true],
    ["UTF-16BE", [0xfe, 0xff, ...units16(SAMPLE, false)], "utf-16be", true],
    ["UTF-32LE", [0xff, 0xfe, 0, 0, ...units32(SAMPLE, true)], "utf-32le", true],
    ["UTF-32BE", [0, 0, 0xfe, 0xff, ...units32(SAMPLE, false)], "utf-32be", true],
    ["Windows-1252", [0x43, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x20, 0x31, 0x0a], "windows-1252", false],
  ])("reads and writes back %s byte for byte", (_, raw, encoding, bom) => {
    const bytes = Uint8Array.from(raw);
    const read = decodeTextFile(bytes, { legacy: true, format: "TXT" });
    expect(read).toEqual({ text: SAMPLE, encoding, bom });
    expect(encodeTextFile(read.text, read.encoding, read.bom)).toEqual({ bytes, encoding });
  });

  it.each<[string, number[], boolean, RegExp]>([
    ["a UTF-8 mark over bytes that are not UTF-8", [0xef, 0xbb, 0xbf, 0x41, 0xe9, 0x42], true, /begins with the mark of UTF-8 but is not valid UTF-8/],
    ["UTF-16 with an odd byte", [0xff, 0xfe, 0x41, 0x00, 0x42], true, /not valid UTF-16/],
    ["a lone UTF-16 surrogate", [0xff, 0xfe, 0x00, 0xd8, 0x41, 0x00], true, /not valid UTF-16/],
    ["UTF-16 without its mark", units16("1\n00:00", true), true, /holds a NUL byte \(at 1\), as UTF-16 or UTF-32 text without its byte-order mark does/],
    ["UTF-8 holding a NUL", [0x41, 0x00, 0x42], false, /holds a NUL byte \(at 1\)/],
    ["a byte Windows-1252 lacks", [0x41, 0x81, 0x42], true, /byte 0x81 at 1/],
    ["Latin-1 where only UTF-8 is allowed", [0x43, 0x61, 0x66, 0xe9], false, /it is not valid UTF-8\. Save it as UTF-8, UTF-16 or UTF-32 text/],
  ])("refuses %s", (_, raw, legacy, message) => {
    const read = () => decodeTextFile(Uint8Array.from(raw), { legacy, format: "SRT" });
    expect(read).toThrow(UnreadableTextError);
    expect(read).toThrow(message);
  });

  it("writes a translation Windows-1252 cannot hold as UTF-8 with a mark", () => {
    const { bytes, encoding } = encodeTextFile("Кафе", "windows-1252", false);
    expect(encoding).toBe("utf-8");
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes)).toBe("Кафе");
  });
});

describe("text documents in their encodings", () => {
  const srt = "1\n00:00:01,000 --> 00:00:02,500\nCaf\u00e9 au lait\n";

  it("translates a UTF-16 SubRip file and writes it back in UTF-16", async () => {
    const options = markingOptions();
    const out = await translateDocument("srt", Uint8Array.from([0xff, 0xfe, ...units16(srt, true)]), options);
    expect(sent(options)).toEqual(["Caf\u00e9 au lait"]);
    expect([...out.bytes]).toEqual([0xff, 0xfe, ...units16(srt.replace("Caf\u00e9 au lait", "«Caf\u00e9 au lait»"), true)]);
    expect(out.type).toBe("text/plain;charset=utf-16le");
    expect(out.text).toEqual({ text: srt.replace("Caf\u00e9 au lait", "«Caf\u00e9 au lait»"), encoding: "utf-16le", bom: true });
  });

  it.each<["srt" | "txt" | "csv", string, string]>([
    ["srt", srt, "Caf\u00e9 au lait"],
    ["txt", "Caf\u00e9 au lait\n", "Caf\u00e9 au lait"],
    ["csv", "name,Caf\u00e9\n", "Caf\u00e9"],
  ])("reads Latin-1 letters of a legacy %s file and keeps its encoding", async (format, text, cell) => {
    const legacy = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const options = markingOptions();
    const out = await translateDocument(format, legacy, options);
    expect(sent(options)).toContain(cell);
    expect(out.type).toBe("text/plain;charset=windows-1252");
    expect(new TextDecoder("windows-1252").decode(out.bytes)).toContain(`«${cell}»`);
    expect(out.bytes.includes(0xe9)).toBe(true);
  });

  it("refuses a WebVTT file that is not UTF-8 without sending anything", async () => {
    const options = markingOptions();
    const vtt = Uint8Array.from("WEBVTT\n\n00:01.000 --> 00:02.000\nCaf\u00e9\n", (c) => c.charCodeAt(0));
    await expect(translateDocument("vtt", vtt, options)).rejects.toThrow("This VTT file could not be read: it is not valid UTF-8.");
    expect(options.calls).toEqual([]);
  });
});
