import { readFileSync } from "node:fs";
import { join } from "node:path";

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

  it.each<[string, string, string]>([
    ["windows-1251", "cff0e8e2e5f22120cae0ea20e4e5ebe03f20c2f1b820f5eef0eef8ee2c20f1efe0f1e8e1ee2e20ccfb20e8e4b8ec20e4eeeceee92e0a", "Привет! Как дела? Всё хорошо, спасибо. Мы идём домой.\n"],
    ["koi8-r", "f0d2c9d7c5d42120ebc1cb20c4c5ccc13f20f7d3a320c8cfd2cfdbcf2c20d3d0c1d3c9c2cf2e20edd920c9c4a3cd20c4cfcdcfca2e0a", "Привет! Как дела? Всё хорошо, спасибо. Мы идём домой.\n"],
    ["iso-8859-7", "cae1ebe7ecddf1e120f3e1f22e20d0fef220e5dff3f4e520f3deece5f1e13b20c5dfece1f3f4e520eae1ebdc2c20e5f5f7e1f1e9f3f4effdece52e0a", "Καλημέρα σας. Πώς είστε σήμερα; Είμαστε καλά, ευχαριστούμε.\n"],
    ["iso-8859-2", "447a6965f120646f6272792e204a616b207369ea206d61737a3f20aff3b3746120b3f364bc2070b3796e696520706f206a657a696f727a652e0a", "Dzień dobry. Jak się masz? Żółta łódź płynie po jeziorze.\n"],
  ])("reads %s text in its code page and writes it back byte for byte", (encoding, hex, text) => {
    const bytes = Uint8Array.from(Buffer.from(hex, "hex"));
    const read = decodeTextFile(bytes, { legacy: true, format: "TXT" });
    expect(read).toEqual({ text, encoding, bom: false });
    expect(encodeTextFile(read.text, read.encoding, read.bom)).toEqual({ bytes, encoding });
  });

  it("reads Shift_JIS text and, having no writer for it, writes it as UTF-8 with a mark", () => {
    const text = "今日はとても良い天気ですね。明日も晴れるでしょう。\n";
    const read = decodeTextFile(Uint8Array.from(Buffer.from("8da193fa82cd82c682c482e097c782a293568b4382c582b782cb814296be93fa82e090b082ea82e982c582b582e582a481420a", "hex")), { legacy: true, format: "SRT" });
    expect(read).toEqual({ text, encoding: "shift_jis", bom: false });
    const written = encodeTextFile(read.text, read.encoding, read.bom);
    expect(written.encoding).toBe("utf-8");
    expect([...written.bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(written.bytes)).toBe(text);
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

  it("reads a Turkish ISO-8859-9 SubRip file in its code page and writes it back in it", async () => {
    const bytes = new Uint8Array(readFileSync(join(__dirname, "../../../tests/fixtures/documents/real/chardet-iso-8859-9-turkish.srt")));
    const options = markingOptions();
    const out = await translateDocument("srt", bytes, options);
    expect(sent(options).slice(0, 3)).toEqual(["Benim adım Abaddon.", "Cehennemin Savaşçısı'da kim?", "Ben senin kralınım."]);
    expect(out.type).toBe("text/plain;charset=windows-1254");
    expect(new TextDecoder("windows-1254").decode(out.bytes)).toContain("«Cehennemin Savaşçısı'da kim?»");
  });

  it("refuses a WebVTT file that is not UTF-8 without sending anything", async () => {
    const options = markingOptions();
    const vtt = Uint8Array.from("WEBVTT\n\n00:01.000 --> 00:02.000\nCaf\u00e9\n", (c) => c.charCodeAt(0));
    await expect(translateDocument("vtt", vtt, options)).rejects.toThrow("This VTT file could not be read: it is not valid UTF-8.");
    expect(options.calls).toEqual([]);
  });
});
