// Reading and writing the text formats in their own encodings: UTF-8, UTF-16 and UTF-32 known by
// their byte-order marks, and Windows-1252 for legacy files that are not UTF-8. A file that is
// valid in none of the encodings its format allows is refused rather than read with
// replacement characters.
import { encodeUtf8 } from "./text";

interface Decoder {
  decode(input: Uint8Array): string;
}
declare const TextDecoder: new (label: string, options?: { fatal?: boolean; ignoreBOM?: boolean }) => Decoder;

export type TextEncoding = "utf-8" | "utf-16le" | "utf-16be" | "utf-32le" | "utf-32be" | "windows-1252";

export interface DecodedText {
  /** The text without its byte-order mark. */
  text: string;
  encoding: TextEncoding;
  bom: boolean;
}

export class UnreadableTextError extends Error {
  override name = "UnreadableTextError";
}

const startsWith = (bytes: Uint8Array, mark: readonly number[]) => mark.every((b, i) => bytes[i] === b);

// UTF-32LE's mark begins with UTF-16LE's, so it is tried first.
const MARKS: readonly [TextEncoding, readonly number[]][] = [
  ["utf-8", [0xef, 0xbb, 0xbf]],
  ["utf-32le", [0xff, 0xfe, 0x00, 0x00]],
  ["utf-32be", [0x00, 0x00, 0xfe, 0xff]],
  ["utf-16le", [0xff, 0xfe]],
  ["utf-16be", [0xfe, 0xff]],
];

const NAMES: Readonly<Record<TextEncoding, string>> = {
  "utf-8": "UTF-8",
  "utf-16le": "UTF-16",
  "utf-16be": "UTF-16",
  "utf-32le": "UTF-32",
  "utf-32be": "UTF-32",
  "windows-1252": "Windows-1252",
};

function strictly(label: string, bytes: Uint8Array): string | undefined {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch (error) {
    if (error instanceof TypeError) return undefined;
    throw error;
  }
}

function decodeUtf32(bytes: Uint8Array, littleEndian: boolean): string | undefined {
  if (bytes.length % 4 !== 0) return undefined;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const parts: string[] = [];
  let chunk: number[] = [];
  for (let at = 0; at < bytes.length; at += 4) {
    const code = view.getUint32(at, littleEndian);
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return undefined;
    chunk.push(code);
    if (chunk.length === 8192) {
      parts.push(String.fromCodePoint(...chunk));
      chunk = [];
    }
  }
  parts.push(String.fromCodePoint(...chunk));
  return parts.join("");
}

function decodeAs(encoding: TextEncoding, bytes: Uint8Array): string | undefined {
  if (encoding === "utf-32le" || encoding === "utf-32be") return decodeUtf32(bytes, encoding === "utf-32le");
  return strictly(encoding, bytes);
}

// Bytes Windows-1252 leaves undefined.
const NOT_WINDOWS_1252 = new Set([0x81, 0x8d, 0x8f, 0x90, 0x9d]);

/**
 * The text of a file: by its byte-order mark, else as UTF-8, else (when `legacy` allows it) as
 * Windows-1252. A refusal names `part` when the text is one part of a container.
 */
export function decodeTextFile(bytes: Uint8Array, options: { legacy: boolean; format: string; part?: string }): DecodedText {
  const allowed = options.legacy ? "UTF-8, UTF-16, UTF-32 or Windows-1252" : "UTF-8, UTF-16 or UTF-32";
  const subject = options.part === undefined ? `This ${options.format} file` : `The ${options.format} part ${options.part}`;
  const refuse = (why: string) =>
    new UnreadableTextError(`${subject} could not be read: ${why}. Save it as ${allowed} text and try again.`);
  for (const [encoding, mark] of MARKS) {
    if (!startsWith(bytes, mark)) continue;
    const text = decodeAs(encoding, bytes.subarray(mark.length));
    if (text === undefined) throw refuse(`it begins with the mark of ${NAMES[encoding]} but is not valid ${NAMES[encoding]}`);
    return { text, encoding, bom: true };
  }
  const nul = bytes.indexOf(0);
  if (nul >= 0) throw refuse(`it holds a NUL byte (at ${nul}), as UTF-16 or UTF-32 text without its byte-order mark does`);
  const utf8 = strictly("utf-8", bytes);
  if (utf8 !== undefined) return { text: utf8, encoding: "utf-8", bom: false };
  if (!options.legacy) throw refuse("it is not valid UTF-8");
  const at = bytes.findIndex((b) => NOT_WINDOWS_1252.has(b));
  if (at >= 0) {
    throw refuse(`it is neither UTF-8 nor Windows-1252 (byte 0x${bytes[at].toString(16).padStart(2, "0").toUpperCase()} at ${at})`);
  }
  return { text: decodeWindows1252(bytes), encoding: "windows-1252", bom: false };
}

// Windows-1252 for bytes 0x80 to 0x9F (the other bytes are their own code points); its five
// undefined bytes map to themselves. Kept as a table because some TextDecoder builds read this
// label as ISO-8859-1.
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d,
  0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,
  0x017e, 0x0178,
];

export const windows1252Char = (byte: number): number => (byte >= 0x80 && byte <= 0x9f ? CP1252_HIGH[byte - 0x80] : byte);

export function decodeWindows1252(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += 8192) {
    parts.push(String.fromCharCode(...Array.from(bytes.subarray(at, at + 8192), windows1252Char)));
  }
  return parts.join("");
}

let windows1252: Map<number, number> | undefined;
/** Code point to byte, for the characters Windows-1252 has above U+007F. */
function windows1252Bytes(): Map<number, number> {
  if (windows1252) return windows1252;
  windows1252 = new Map();
  for (let byte = 0x80; byte <= 0xff; byte++) if (!NOT_WINDOWS_1252.has(byte)) windows1252.set(windows1252Char(byte), byte);
  return windows1252;
}

function encodeWindows1252(text: string): Uint8Array | undefined {
  const table = windows1252Bytes();
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const byte = code < 0x80 ? code : table.get(code);
    if (byte === undefined) return undefined;
    out[i] = byte;
  }
  return out;
}

function encodeUnits(text: string, encoding: "utf-16le" | "utf-16be" | "utf-32le" | "utf-32be"): Uint8Array {
  const wide = encoding.startsWith("utf-32");
  const little = encoding.endsWith("le");
  const codes = wide ? Array.from(text, (c) => c.codePointAt(0)!) : Array.from({ length: text.length }, (_, i) => text.charCodeAt(i));
  const size = wide ? 4 : 2;
  const out = new Uint8Array(codes.length * size);
  const view = new DataView(out.buffer);
  codes.forEach((code, k) => (wide ? view.setUint32(k * size, code, little) : view.setUint16(k * size, code, little)));
  return out;
}

const MARK_OF = new Map(MARKS);

/**
 * The text in the encoding it was read in, with its mark when it had one. Text that Windows-1252
 * cannot hold (a translation into another script) is written as UTF-8 with a mark, so that no
 * reader takes it for the legacy encoding.
 */
export function encodeTextFile(text: string, encoding: TextEncoding, bom: boolean): { bytes: Uint8Array; encoding: TextEncoding } {
  if (encoding === "windows-1252") {
    const bytes = encodeWindows1252(text);
    if (bytes) return { bytes, encoding };
    return encodeTextFile(text, "utf-8", true);
  }
  const body = encoding === "utf-8" ? encodeUtf8(text) : encodeUnits(text, encoding);
  if (!bom) return { bytes: body, encoding };
  const mark = MARK_OF.get(encoding)!;
  const out = new Uint8Array(mark.length + body.length);
  out.set(mark);
  out.set(body, mark.length);
  return { bytes: out, encoding };
}
