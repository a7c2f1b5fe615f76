// 16-bit PCM WAV: a 44-byte header, then the frames with their channels interleaved.

const HEADER_BYTES = 44;
/** The RIFF size field (36 + data size) is unsigned 32-bit. */
export const MAX_WAV_DATA_BYTES = 0xffffffff - 36;

/** A sample in [-1, 1] as a signed 16-bit value: negative × 32768, positive × 32767. */
export function pcm16(x: number): number {
  const clamped = Math.max(-1, Math.min(1, Number.isNaN(x) ? 0 : x));
  return Math.round(clamped < 0 ? clamped * 32768 : clamped * 32767);
}

/** Why a mix cannot be a WAV file: a larger one would wrap its size fields and read back short. */
export function wavSizeError(frames: number, channels: number, sampleRate: number): string | undefined {
  const dataBytes = frames * channels * 2;
  if (dataBytes <= MAX_WAV_DATA_BYTES && sampleRate * channels * 2 <= 0xffffffff) return undefined;
  const minutes = Math.floor(frames / sampleRate / 60);
  return `This mix is too long to save as a WAV file: ${minutes} minutes of ${channels}-channel audio need ${dataBytes} bytes, and a WAV file holds at most 4 GiB.`;
}

export function encodeWav16(channels: ReadonlyArray<ArrayLike<number>>, sampleRate: number): Uint8Array {
  if (channels.length === 0) throw new Error("encodeWav16: no channels");
  if (!(Number.isInteger(sampleRate) && sampleRate > 0)) throw new Error(`encodeWav16: invalid sample rate ${sampleRate}`);
  const frames = channels[0].length;
  if (channels.some((c) => c.length !== frames)) throw new Error("encodeWav16: channel length mismatch");
  const count = channels.length;
  const tooLarge = wavSizeError(frames, count, sampleRate);
  if (tooLarge) throw new Error(tooLarge);
  const dataBytes = frames * count * 2;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  const ascii = (at: number, text: string) => {
    for (let i = 0; i < text.length; i++) bytes[at + i] = text.charCodeAt(i);
  };
  ascii(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 2, true);
  view.setUint16(32, count * 2, true);
  view.setUint16(34, 16, true);
  ascii(36, "data");
  view.setUint32(40, dataBytes, true);
  let at = HEADER_BYTES;
  for (let frame = 0; frame < frames; frame++) {
    for (let c = 0; c < count; c++) {
      view.setInt16(at, pcm16(channels[c][frame]), true);
      at += 2;
    }
  }
  return bytes;
}
