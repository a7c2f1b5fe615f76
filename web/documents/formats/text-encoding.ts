// Reading and writing the text formats in their own encodings: UTF-8, UTF-16 and UTF-32 known by
// their byte-order marks, and for legacy files that are not UTF-8 the code page a detector
// finds in their text. A file that is valid in none of the encodings its format allows is
// refused rather than read with replacement characters.
import { analyse } from "chardet";

import { NOT_WINDOWS_1252, decodeWindows1252, encodeSingleByte } from "./code-pages";
import { encodeUtf8 } from "./text";

interface Decoder {
  decode(input: Uint8Array): string;
}
declare const TextDecoder: new (label: string, options?: { fatal?: boolean; ignoreBOM?: boolean }) => Decoder;

export type UnicodeEncoding = "utf-8" | "utf-16le" | "utf-16be" | "utf-32le" | "utf-32be";

/** The legacy code pages the detector tells apart, by the names of the web platform's decoders. */
const LEGACY_OF_DETECTED = {
  "ISO-8859-1": "windows-1252",
  "windows-1252": "windows-1252",
  "ISO-8859-2": "iso-8859-2",
  "windows-1250": "windows-1250",
  "ISO-8859-5": "iso-8859-5",
  "windows-1251": "windows-1251",
  "KOI8-R": "koi8-r",
  "ISO-8859-6": "iso-8859-6",
  "windows-1256": "windows-1256",
  "ISO-8859-7": "iso-8859-7",
  "windows-1253": "windows-1253",
  "ISO-8859-8": "iso-8859-8",
  "windows-1255": "windows-1255",
  // The platform reads ISO-8859-9 as its superset Windows-1254.
  "ISO-8859-9": "windows-1254",
  "windows-1254": "windows-1254",
  "windows-1257": "windows-1257",
  "windows-1258": "windows-1258",
  "windows-874": "windows-874",
  Shift_JIS: "shift_jis",
  "EUC-JP": "euc-jp",
  "EUC-KR": "euc-kr",
  Big5: "big5",
  GB18030: "gb18030",
} as const;

export type LegacyEncoding = (typeof LEGACY_OF_DETECTED)[keyof typeof LEGACY_OF_DETECTED];
export type TextEncoding = UnicodeEncoding | LegacyEncoding;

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
const MARKS: readonly [UnicodeEncoding, readonly number[]][] = [
  ["utf-8", [0xef, 0xbb, 0xbf]],
  ["utf-32le", [0xff, 0xfe, 0x00, 0x00]],
  ["utf-32be", [0x00, 0x00, 0xfe, 0xff]],
  ["utf-16le", [0xff, 0xfe]],
  ["utf-16be", [0xfe, 0xff]],
];

const NAMES: Readonly<Record<UnicodeEncoding, string>> = {
  "utf-8": "UTF-8",
  "utf-16le": "UTF-16",
  "utf-16be": "UTF-16",
  "utf-32le": "UTF-32",
  "utf-32be": "UTF-32",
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
  if (encoding === "windows-1252") return bytes.some((b) => NOT_WINDOWS_1252.has(b)) ? undefined : decodeWindows1252(bytes);
  return strictly(encoding, bytes);
}

// The detector reads this much of a file: its lines that hold bytes above 0x7F, where the code
// pages differ.
const SAMPLE_BYTES = 32 * 1024;

function highByteLines(bytes: Uint8Array): Uint8Array {
  const lines: Uint8Array[] = [];
  let size = 0;
  let lineStart = 0;
  let high = false;
  for (let i = 0; i <= bytes.length && size < SAMPLE_BYTES; i++) {
    if (i === bytes.length || bytes[i] === 0x0a) {
      if (high) {
        lines.push(bytes.subarray(lineStart, Math.min(i + 1, lineStart + SAMPLE_BYTES - size)));
        size += lines[lines.length - 1].length;
      }
      lineStart = i + 1;
      high = false;
    } else if (bytes[i] >= 0x80) high = true;
  }
  const sample = new Uint8Array(size);
  let at = 0;
  for (const line of lines) {
    sample.set(line, at);
    at += line.length;
  }
  return sample;
}

const C1_CONTROL = /[\u0080-\u009F]/;

/**
 * The legacy code page the detector ranks first among those that read the whole file. Where
 * Windows-1252 reads it to the same text, Windows-1252 is kept: on that file the detector
 * cannot tell them apart, and it holds more of the letters a translation brings.
 */
function readLegacy(bytes: Uint8Array): { text: string; encoding: LegacyEncoding } | undefined {
  const ranked = new Set<LegacyEncoding>();
  for (const match of analyse(highByteLines(bytes))) {
    // 10 is the detector's answer for a page its few bytes merely do not rule out.
    if (match.confidence <= 10) continue;
    const encoding = (LEGACY_OF_DETECTED as Readonly<Record<string, LegacyEncoding | undefined>>)[match.name];
    if (encoding) ranked.add(encoding);
  }
  ranked.add("windows-1252");
  for (const encoding of ranked) {
    const text = decodeAs(encoding, bytes);
    // The platform reads a byte its page leaves undefined as a C1 control, which no text holds.
    if (text === undefined || C1_CONTROL.test(text)) continue;
    if (encoding !== "windows-1252" && decodeAs("windows-1252", bytes) === text) return { text, encoding: "windows-1252" };
    return { text, encoding };
  }
  return undefined;
}

/**
 * The text of a file: by its byte-order mark, else as UTF-8, else (when `legacy` allows it) in
 * the code page it was written in. A refusal names `part` when the text is one part of a
 * container.
 */
export function decodeTextFile(bytes: Uint8Array, options: { legacy: boolean; format: string; part?: string }): DecodedText {
  const allowed = options.legacy ? "UTF-8, UTF-16, UTF-32 or a code page such as Windows-1252" : "UTF-8, UTF-16 or UTF-32";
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
  const legacy = readLegacy(bytes);
  if (legacy) return { ...legacy, bom: false };
  const undefinedByte = bytes.findIndex((b) => NOT_WINDOWS_1252.has(b));
  const at = undefinedByte >= 0 ? undefinedByte : bytes.findIndex((b) => b >= 0x80);
  throw refuse(`it is neither UTF-8 nor in a code page it could be read in (byte 0x${bytes[at].toString(16).padStart(2, "0").toUpperCase()} at ${at})`);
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
const MULTI_BYTE: ReadonlySet<TextEncoding> = new Set(["shift_jis", "euc-jp", "euc-kr", "big5", "gb18030"]);

const isUnicode = (encoding: TextEncoding): encoding is UnicodeEncoding => encoding in NAMES;

/**
 * The text in the encoding it was read in, with its mark when it had one. Text that its code
 * page cannot hold (a translation into another script), or text of a multi-byte code page,
 * which has no writer here, is written as UTF-8 with a mark, so that no reader takes it for
 * the legacy encoding.
 */
export function encodeTextFile(text: string, encoding: TextEncoding, bom: boolean): { bytes: Uint8Array; encoding: TextEncoding } {
  if (!isUnicode(encoding)) {
    const bytes = MULTI_BYTE.has(encoding) ? undefined : encodeSingleByte(text, encoding);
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
