// Text helpers shared by the format translators: line ends, byte-order marks, XML text,
// right-to-left detection.

/** "\r\n" when the text has any CRLF, else "\n". */
export function detectEol(text: string): string {
  return text.includes("\r\n") ? "\r\n" : "\n";
}

/**
 * The lines of a text and the line end after each ("" after the last), so a file of mixed line
 * ends is written back with each line's own. A lone CR ends a line only where `loneCr` says so.
 */
export function splitLines(text: string, loneCr = false): { lines: string[]; ends: string[] } {
  const lines: string[] = [];
  const ends: string[] = [];
  const pattern = loneCr ? /\r\n|\r|\n/g : /\r?\n/g;
  let at = 0;
  for (const m of text.matchAll(pattern)) {
    lines.push(text.slice(at, m.index));
    ends.push(m[0]);
    at = m.index + m[0].length;
  }
  lines.push(text.slice(at));
  ends.push("");
  return { lines, ends };
}

/** The text without one leading U+FEFF, and whether it was there. */
export function splitBom(text: string): { text: string; bom: boolean } {
  return text.startsWith("\uFEFF") ? { text: text.slice(1), bom: true } : { text, bom: false };
}

const NAMED: Readonly<Record<string, string>> = { lt: "<", gt: ">", quot: '"', apos: "'", amp: "&" };

/**
 * Character references and the five XML entities, in one left-to-right pass so that a decoded
 * "&" never starts another reference ("&#38;lt;" is "&lt;"). Other named entities stay as text.
 * A reference above U+10FFFF throws.
 */
export function decodeEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(?:#[xX]([0-9a-fA-F]+)|#([0-9]+)|(lt|gt|quot|apos|amp));/g, (_, hex, dec, name) => {
    if (name) return NAMED[name];
    return String.fromCodePoint(hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10));
  });
}

export function escapeXmlText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

const RTL = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/g;
const LTR = /[A-Za-z\u00C0-\u024F\u0370-\u03FF\u0400-\u04FF]/g;

/** True when right-to-left letters outnumber Latin, Greek and Cyrillic ones. */
export function isRtlText(text: string): boolean {
  const rtl = text.match(RTL)?.length ?? 0;
  return rtl > 0 && rtl > (text.match(LTR)?.length ?? 0);
}

export const hasLetter = (text: string): boolean => /\p{L}/u.test(text);

const LONE_DATA_URI = /^\s*data:[A-Za-z0-9.+-]+\/[A-Za-z0-9.+-]+;base64,[A-Za-z0-9+/=]+\s*$/;
export const isLoneDataUri = (text: string): boolean => LONE_DATA_URI.test(text);

/** Inline data URIs inside a text. */
export const DATA_URI = /data:[A-Za-z0-9.+-]+\/[A-Za-z0-9.+-]+;base64,[A-Za-z0-9+/=]+/g;

interface Utf8Decoder {
  decode(input: Uint8Array): string;
}
interface Utf8Encoder {
  encode(input: string): Uint8Array;
}
declare const TextDecoder: new (label?: string, options?: { fatal?: boolean; ignoreBOM?: boolean }) => Utf8Decoder;
declare const TextEncoder: new () => Utf8Encoder;

const lossy = new TextDecoder("utf-8", { ignoreBOM: true });
const encoder = new TextEncoder();

/** UTF-8 with invalid bytes as U+FFFD; a byte-order mark is kept as U+FEFF. */
export const decodeUtf8 = (bytes: Uint8Array): string => lossy.decode(bytes);


export const encodeUtf8 = (text: string): Uint8Array => encoder.encode(text);

/** One character per byte, so every byte comes back as it was. */
export function decodeLatin1(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return text;
}

/** The inverse of `decodeLatin1`; characters above U+00FF are a caller's bug. */
export function encodeLatin1(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 0xff) throw new RangeError(`character U+${code.toString(16).toUpperCase()} does not fit in one byte`);
    bytes[i] = code;
  }
  return bytes;
}
