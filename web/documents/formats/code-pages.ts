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

const encoders = new Map<string, Map<number, number>>();

/** Code point to byte for the characters a single-byte page has above U+007F. */
function singleByteTable(label: string): Map<number, number> {
  let table = encoders.get(label);
  if (table) return table;
  table = new Map();
  const platform = label === "windows-1252" ? undefined : new TextDecoder(label);
  for (let byte = 0x80; byte <= 0xff; byte++) {
    if (label === "windows-1252" && NOT_WINDOWS_1252.has(byte)) continue;
    const char = platform ? platform.decode(Uint8Array.of(byte)) : String.fromCharCode(windows1252Char(byte));
    if (char !== "\uFFFD" && !table.has(char.charCodeAt(0))) table.set(char.charCodeAt(0), byte);
  }
  encoders.set(label, table);
  return table;
}

/** The text in a single-byte page by its platform label; undefined when the page lacks a character. */
export function encodeSingleByte(text: string, label: string): Uint8Array | undefined {
  const table = singleByteTable(label);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const byte = code < 0x80 ? code : table.get(code);
    if (byte === undefined) return undefined;
    out[i] = byte;
  }
  return out;
}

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
