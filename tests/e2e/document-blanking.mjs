// Blanks the translated text of a document, so that an input and its translation can be
// compared byte for byte in everything else. Shared by the round-trip tests of the format
// translators and of the Documents tab.
import { unzipSync } from "fflate";

// Text element contents blanked, and the xml:space attribute the translators add to them.
export const blankElements = (tag) => (xml) =>
  xml.replace(/ xml:space="preserve"/g, "").replace(new RegExp(`(<${tag}(?:\\s[^>]*)?>)[^<]*(</${tag}>)`, "g"), "$1$2");
export const blankBetweenTags = (xml) => xml.replace(/>[^<]*</g, "><");

/** Per zip-based format: the blanker of an entry that holds text, or undefined for one kept as it is. */
export const ZIP_BLANKERS = {
  docx: (name) => (/^word\/.*\.xml$/.test(name) ? blankElements("w:t") : undefined),
  pptx: (name) => (/^ppt\/.*\.xml$/.test(name) ? blankElements("a:t") : undefined),
  xlsx: (name) => (/^xl\/.*\.xml$/.test(name) ? blankElements("t") : undefined),
  epub: (name) => (/\.(xhtml|opf|ncx)$/.test(name) ? blankBetweenTags : undefined),
};

// Plain characters of RTF text removed; control words, symbols and groups kept.
export const blankRtf = (rtf) =>
  rtf.replace(/\\u-?\d+\??|\\'[0-9a-f]{2}/gi, "").replace(/(\\[a-z]+-?\d* ?|\\[^a-z]|[{}\r\n])|[^\\{}\r\n]+/gi, (_, kept) => kept ?? "");

export const blankXliff = (xml) =>
  xml.replace(/\s*<target\b[^>]*?(?:\/>|>[\s\S]*?<\/target>)/g, "").replace(/ state="[^"]*"/g, "");

export const latin1 = (bytes) => Buffer.from(bytes).toString("latin1");
export const utf8 = (bytes) => Buffer.from(bytes).toString("utf8");

/** The entries of a zip archive in the order of its central directory. */
export function zipEntries(bytes) {
  const data = Buffer.from(bytes);
  const end = data.lastIndexOf(Buffer.from("PK\x05\x06", "latin1"));
  if (end < 0) throw new Error("not a zip archive");
  const count = data.readUInt16LE(end + 10);
  const contents = unzipSync(new Uint8Array(bytes));
  const entries = [];
  for (let at = data.readUInt32LE(end + 16), i = 0; i < count; i++) {
    const nameLength = data.readUInt16LE(at + 28);
    const name = data.toString("utf8", at + 46, at + 46 + nameLength);
    entries.push({ name, bytes: contents[name] });
    at += 46 + nameLength + data.readUInt16LE(at + 30) + data.readUInt16LE(at + 32);
  }
  return entries;
}
