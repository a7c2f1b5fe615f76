// The code pages an RTF file may declare for its 8-bit text (\ansicpg, \mac, \pc, \pca), as
// decoders of byte sequences.
import { decodeWindows1252 } from "./text-encoding";

interface Decoder {
  decode(input: Uint8Array): string;
}
declare const TextDecoder: new (label: string, options?: { fatal?: boolean }) => Decoder;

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
