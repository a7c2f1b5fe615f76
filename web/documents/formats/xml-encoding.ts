// XML files in their own encoding: known by a byte-order mark, by the first bytes of UTF-16
// without one, or by the encoding the XML declaration names, else UTF-8. Written back in the
// same encoding; a character an 8-bit page lacks is written as a character reference, which
// every XML reader takes for it.
import { SINGLE_BYTE_PAGES, type SingleByteOptions, singleByteCodec } from "./code-pages";
import { decodeLatin1 } from "./text";
import { type UnicodeEncoding, UnreadableTextError, decodeTextFile, encodeTextFile } from "./text-encoding";

interface Decoder {
  readonly encoding: string;
  decode(input: Uint8Array): string;
}
declare const TextDecoder: new (label: string, options?: { fatal?: boolean }) => Decoder;

export type XmlEncoding =
  | { kind: "unicode"; encoding: UnicodeEncoding; bom: boolean }
  | { kind: "8-bit"; page: string; options: SingleByteOptions };

export interface XmlFileText {
  /** The text without its byte-order mark. */
  text: string;
  encoding: XmlEncoding;
}

const MARKS: readonly (readonly number[])[] = [[0xef, 0xbb, 0xbf], [0xff, 0xfe], [0xfe, 0xff], [0x00, 0x00, 0xfe, 0xff]];
const startsWith = (bytes: Uint8Array, mark: readonly number[]) => mark.every((b, i) => bytes[i] === b);

/** The encoding name of the XML declaration at the very start, if there is one. */
export function declaredEncoding(bytes: Uint8Array): string | undefined {
  const head = decodeLatin1(bytes.subarray(0, 512));
  return head.match(/^<\?xml\s[^>]*?\bencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._:-]*)\1/)?.[2];
}

const ASCII_LABELS = /^(?:us-ascii|ascii|ansi_x3\.4-1968|iso-ir-6|cp367|ibm367|csascii|us|iso646-us)$/i;
// Names of ISO pages that the platform reads as their Windows supersets (ISO-8859-1, -9, -11).
const ISO_LABELS = /^(?:iso|latin|l\d|csisolatin|cp819|ibm819|tis-620)/i;

/**
 * The file's text and how it is encoded. A declaration naming an encoding this page cannot
 * read, or one it cannot write back (the multi-byte Asian pages), is refused by name, as is a
 * file that is not valid in its encoding.
 */
export function decodeXmlFile(bytes: Uint8Array, format: string): XmlFileText {
  const refuse = (why: string) =>
    new UnreadableTextError(`This ${format} file could not be read: ${why}. Save it as UTF-8 and try again.`);
  if (MARKS.some((mark) => startsWith(bytes, mark))) {
    const read = decodeTextFile(bytes, { legacy: false, format });
    return { text: read.text, encoding: { kind: "unicode", encoding: read.encoding as UnicodeEncoding, bom: true } };
  }
  const wide = startsWith(bytes, [0x3c, 0x00, 0x3f, 0x00]) ? "utf-16le" : startsWith(bytes, [0x00, 0x3c, 0x00, 0x3f]) ? "utf-16be" : undefined;
  if (wide) {
    let text: string;
    try {
      text = new TextDecoder(wide, { fatal: true }).decode(bytes);
    } catch {
      throw refuse("it begins as UTF-16 but is not valid UTF-16");
    }
    return { text, encoding: { kind: "unicode", encoding: wide, bom: false } };
  }
  const declared = declaredEncoding(bytes);
  let page: string | undefined;
  if (declared !== undefined) {
    try {
      page = new TextDecoder(declared).encoding.toLowerCase();
    } catch {
      throw refuse(`its declaration names the encoding ${declared}, which this page does not know`);
    }
  }
  // A declared UTF-16 over bytes that do not begin as UTF-16 is read as what they are.
  if (page === undefined || page === "utf-8" || page.startsWith("utf-16")) {
    const read = decodeTextFile(bytes, { legacy: false, format });
    return { text: read.text, encoding: { kind: "unicode", encoding: "utf-8", bom: false } };
  }
  if (!SINGLE_BYTE_PAGES.has(page)) throw refuse(`it is in ${declared}, which this page can not write back`);
  const options: SingleByteOptions = ASCII_LABELS.test(declared!)
    ? { ascii: true }
    : { c1: page.startsWith("windows-") && ISO_LABELS.test(declared!) };
  const text = singleByteCodec(page, options).decode(bytes);
  if (text === undefined) throw refuse(`it holds bytes that are not ${declared}`);
  return { text, encoding: { kind: "8-bit", page, options } };
}

export function encodeXmlFile(text: string, encoding: XmlEncoding): Uint8Array {
  if (encoding.kind === "unicode") return encodeTextFile(text, encoding.encoding, encoding.bom).bytes;
  return singleByteCodec(encoding.page, encoding.options).encode(text, (point) => `&#${point};`)!;
}
