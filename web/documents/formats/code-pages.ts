// 8-bit code pages: those an RTF file may declare for its text (\ansicpg, \mac, \pc, \pca) as
// decoders of byte sequences, Windows-1252 as a table of its own, and encoders for the
// single-byte pages a text file may be written in.

interface Decoder {
  decode(input: Uint8Array): string;
}
declare const TextDecoder: new (label: string, options?: { fatal?: boolean }) => Decoder;

// Windows-1252 for bytes 0x80 to 0x9F (the other bytes are their own code points); its five
// undefined bytes map to themselves. Kept as a table because some TextDecoder builds read this
// label as ISO-8859-1.
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d,
  0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,
  0x017e, 0x0178,
];

// Bytes Windows-1252 leaves undefined.
export const NOT_WINDOWS_1252: ReadonlySet<number> = new Set([0x81, 0x8d, 0x8f, 0x90, 0x9d]);

export const windows1252Char = (byte: number): number => (byte >= 0x80 && byte <= 0x9f ? CP1252_HIGH[byte - 0x80] : byte);

export function decodeWindows1252(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let at = 0; at < bytes.length; at += 8192) {
    parts.push(String.fromCharCode(...Array.from(bytes.subarray(at, at + 8192), windows1252Char)));
  }
  return parts.join("");
}

/** The single-byte pages of the web platform's decoders, by their names there. */
export const SINGLE_BYTE_PAGES: ReadonlySet<string> = new Set([
  "ibm866", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5", "iso-8859-6", "iso-8859-7", "iso-8859-8",
  "iso-8859-8-i", "iso-8859-10", "iso-8859-13", "iso-8859-14", "iso-8859-15", "iso-8859-16", "koi8-r", "koi8-u",
  "macintosh", "windows-874", "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
  "windows-1255", "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic",
]);

export interface SingleByteOptions {
  /** Bytes 0x80 to 0x9F are the C1 controls, as the ISO pages the platform reads as Windows pages have them. */
  c1?: boolean;
  /** Only bytes below 0x80 are text (US-ASCII). */
  ascii?: boolean;
}

export interface SingleByteCodec {
  /** Undefined when a byte is not a character of the page. */
  decode(bytes: Uint8Array): string | undefined;
  /** Undefined when a character is not in the page and `unmappable` gives nothing to write instead. */
  encode(text: string, unmappable?: (codePoint: number) => string): Uint8Array | undefined;
}

const codecs = new Map<string, SingleByteCodec>();

/** Reading and writing a single-byte page by its platform name. */
export function singleByteCodec(label: string, options: SingleByteOptions = {}): SingleByteCodec {
  const key = `${label}|${options.c1 ? "c1" : ""}|${options.ascii ? "ascii" : ""}`;
  const cached = codecs.get(key);
  if (cached) return cached;
  const platform = label === "windows-1252" ? undefined : new TextDecoder(label);
  const chars: (number | undefined)[] = [];
  for (let byte = 0; byte < 256; byte++) {
    let code: number | undefined;
    if (byte < 0x80) code = byte;
    else if (options.ascii) code = undefined;
    else if (options.c1 && byte <= 0x9f) code = byte;
    else if (!platform) code = NOT_WINDOWS_1252.has(byte) ? undefined : windows1252Char(byte);
    else {
      const char = platform.decode(Uint8Array.of(byte));
      code = char === "\uFFFD" ? undefined : char.charCodeAt(0);
    }
    chars.push(code);
  }
  const bytesOf = new Map<number, number>();
  chars.forEach((code, byte) => {
    if (code !== undefined && !bytesOf.has(code)) bytesOf.set(code, byte);
  });
  const codec: SingleByteCodec = {
    decode: (bytes) => {
      const parts: string[] = [];
      for (let at = 0; at < bytes.length; at += 8192) {
        const codes = Array.from(bytes.subarray(at, at + 8192), (b) => chars[b] ?? -1);
        if (codes.includes(-1)) return undefined;
        parts.push(String.fromCharCode(...codes));
      }
      return parts.join("");
    },
    encode: (text, unmappable) => {
      const out: number[] = [];
      for (let i = 0; i < text.length; i++) {
        const code = text.charCodeAt(i);
        const byte = bytesOf.get(code);
        if (byte !== undefined) {
          out.push(byte);
          continue;
        }
        if (!unmappable) return undefined;
        const point = text.codePointAt(i)!;
        if (point > 0xffff) i++;
        for (const c of unmappable(point)) out.push(c.charCodeAt(0));
      }
      return Uint8Array.from(out);
    },
  };
  codecs.set(key, codec);
  return codec;
}

/** The text in a single-byte page by its platform label; undefined when the page lacks a character. */
export const encodeSingleByte = (text: string, label: string): Uint8Array | undefined => singleByteCodec(label).encode(text);

// The two DOS code pages the web platform's decoders lack; bytes below 0x80 are ASCII.
const DOS_HIGH: Readonly<Record<number, string>> = {
  437: "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0",
  850: "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00ad±‗¾¶§÷¸°¨·¹³²■\u00a0",
};

/** Windows and Mac code page numbers and the decoder labels of the web platform. */
const LABELS: Readonly<Record<number, string>> = {
  866: "ibm866",
  874: "windows-874",
  932: "shift_jis",
  936: "gbk",
  949: "euc-kr",
  950: "big5",
  1250: "windows-1250",
  1251: "windows-1251",
  1253: "windows-1253",
  1254: "windows-1254",
  1255: "windows-1255",
  1256: "windows-1256",
  1257: "windows-1257",
  1258: "windows-1258",
  10000: "macintosh",
  10007: "x-mac-cyrillic",
  20866: "koi8-r",
  21866: "koi8-u",
  28592: "iso-8859-2",
  28593: "iso-8859-3",
  28594: "iso-8859-4",
  28595: "iso-8859-5",
  28596: "iso-8859-6",
  28597: "iso-8859-7",
  28598: "iso-8859-8",
  28599: "windows-1254",
  28603: "iso-8859-13",
  28605: "iso-8859-15",
  65001: "utf-8",
};

export type BytesDecoder = (bytes: Uint8Array) => string | undefined;

const cache = new Map<number, BytesDecoder | undefined>();

/** A decoder for the code page, answering undefined for bytes it does not define; none when the page is unknown. */
export function codePageDecoder(codePage: number): BytesDecoder | undefined {
  if (cache.has(codePage)) return cache.get(codePage);
  let decoder: BytesDecoder | undefined;
  const dos = DOS_HIGH[codePage];
  if (codePage === 1252 || codePage === 28591) decoder = decodeWindows1252;
  else if (dos) decoder = (bytes) => Array.from(bytes, (b) => (b < 0x80 ? String.fromCharCode(b) : dos[b - 0x80])).join("");
  else if (LABELS[codePage]) {
    const platform = new TextDecoder(LABELS[codePage], { fatal: true });
    decoder = (bytes) => {
      try {
        return platform.decode(bytes);
      } catch (error) {
        if (error instanceof TypeError) return undefined;
        throw error;
      }
    };
  }
  cache.set(codePage, decoder);
  return decoder;
}
