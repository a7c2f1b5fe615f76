import { describe, expect, it } from "vitest";

import { encodeWav16, pcm16, wavSizeError } from "./wav";

describe("encodeWav16", () => {
  it("writes the 44-byte header of 2 channels at 44100 Hz with 10 frames", () => {
    const bytes = encodeWav16([new Float32Array(10), new Float32Array(10)], 44100);
    const view = new DataView(bytes.buffer);
    const text = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
    expect(bytes.length).toBe(84);
    expect([text(0), text(8), text(12), text(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect(view.getUint32(4, true)).toBe(76);
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(2);
    expect(view.getUint32(24, true)).toBe(44100);
    expect(view.getUint32(28, true)).toBe(176400);
    expect(view.getUint16(32, true)).toBe(4);
    expect(view.getUint16(34, true)).toBe(16);
    expect(view.getUint32(40, true)).toBe(40);
  });

  it("interleaves the channels frame by frame", () => {
    const bytes = encodeWav16([Float32Array.of(1, -1), Float32Array.of(0.5, 0)], 8000);
    const view = new DataView(bytes.buffer);
    expect([0, 1, 2, 3].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([32767, 16384, -32768, 0]);
  });

  it.each<[number, number]>([
    [1, 32767],
    [-1, -32768],
    [2, 32767],
    [-7, -32768],
    [0.5, 16384],
    [-0.5, -16384],
    [1 / 65534, 1],
    [-1.5 / 32768, -1],
    [0, 0],
    [Number.NaN, 0],
  ])("sample %d becomes %d", (x, value) => {
    expect(pcm16(x)).toBe(value);
  });

  it.each<[string, ArrayLike<number>[], number, string]>([
    ["no channels", [], 8000, "encodeWav16: no channels"],
    ["a fractional rate", [new Float32Array(1)], 44100.5, "encodeWav16: invalid sample rate 44100.5"],
    ["a zero rate", [new Float32Array(1)], 0, "encodeWav16: invalid sample rate 0"],
    ["channels of different lengths", [new Float32Array(2), new Float32Array(3)], 8000, "encodeWav16: channel length mismatch"],
  ])("refuses %s", (_, channels, rate, message) => {
    expect(() => encodeWav16(channels, rate)).toThrow(message);
  });

  it.each<[number, number, boolean]>([
    [2147483629, 1, false],
    [2147483630, 1, true],
    [2 ** 30 - 9, 2, true],
    [2 ** 30 - 10, 2, false],
  ])("%d frames of %d channels: too large %s", (frames, channels, refused) => {
    expect(wavSizeError(frames, channels, 48000) !== undefined).toBe(refused);
  });

  it("refuses a mix past the format's 4 GiB instead of wrapping its sizes", () => {
    // 2^30 stereo frames are exactly 4 GiB of samples; nothing is allocated before the check.
    const long = { length: 2 ** 30 } as ArrayLike<number>;
    expect(() => encodeWav16([long, long], 48000)).toThrow(
      /^This mix is too long to save as a WAV file: 372 minutes of 2-channel audio need 4294967296 bytes, and a WAV file holds at most 4 GiB\.$/,
    );
  });
});
