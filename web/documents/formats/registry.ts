// The document formats the Documents and Batch tabs take, their output names and download
// types, and the dispatch from a file's bytes to its translator.
import { floresToBcp47 } from "../../pipeline/index";
import { translateEpub } from "./epub";
import { translateDocx, translatePptx, translateXlsx } from "./office";
import { translateMarkdown } from "./markdown";
import { translateTextDocument } from "./plain-text";
import { translateRtf } from "./rtf";
import type { FormatOptions } from "./segments";
import { translateSubtitles } from "./subtitles";
import { decodeLatin1, encodeLatin1 } from "./text";
import { type DecodedText, type TextEncoding, decodeTextFile, encodeTextFile } from "./text-encoding";
import { translateXliff } from "./xliff";

export const DOCUMENT_FORMATS = ["docx", "pptx", "xlsx", "epub", "xlf", "xliff", "rtf", "srt", "vtt", "txt", "md", "csv"] as const;
export type DocumentFormat = (typeof DOCUMENT_FORMATS)[number];

export const BINARY_FORMATS: ReadonlySet<DocumentFormat> = new Set(["docx", "pptx", "xlsx", "epub", "xlf", "xliff"]);

export const FORMAT_MIME: Readonly<Record<DocumentFormat, string>> = {
  srt: "text/plain",
  vtt: "text/vtt",
  txt: "text/plain",
  md: "text/markdown",
  csv: "text/csv",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  rtf: "application/rtf",
  epub: "application/epub+zip",
  xlf: "application/xml",
  xliff: "application/xml",
};

/** The download type of a text result, in the encoding it was written in. */
export const textResultMime = (encoding: TextEncoding): string => `text/plain;charset=${encoding}`;

export function documentFormat(fileName: string): DocumentFormat | undefined {
  const m = fileName.match(/\.([A-Za-z0-9]+)$/);
  const ext = m?.[1].toLowerCase();
  return (DOCUMENT_FORMATS as readonly string[]).includes(ext ?? "") ? (ext as DocumentFormat) : undefined;
}

/** "<name without its last extension>.<BCP-47 tag>.<format>" */
export function outputName(fileName: string, format: string, target: string): string {
  return `${fileName.replace(/\.[A-Za-z0-9]+$/, "")}.${floresToBcp47(target)}.${format.toLowerCase()}`;
}

export const ACCEPT_LIST = DOCUMENT_FORMATS.map((f) => "." + f).join(",");

export interface TranslatedFile {
  bytes: Uint8Array;
  type: string;
  /** For text formats: the translated text and the encoding its bytes are in. */
  text?: DecodedText;
}

/**
 * Reads a text file in its encoding, translates it and writes it back in the same one. WebVTT
 * is UTF-8 by definition, so only the other formats are read in a legacy code page.
 */
async function translateTextFile(
  format: "srt" | "vtt" | "txt" | "md" | "csv",
  bytes: Uint8Array,
  translate: (text: string) => Promise<string>,
): Promise<TranslatedFile> {
  const read = decodeTextFile(bytes, { legacy: format !== "vtt", format: format.toUpperCase() });
  const text = await translate(read.text);
  const written = encodeTextFile(text, read.encoding, read.bom);
  const bom = written.encoding === read.encoding ? read.bom : true;
  return { bytes: written.bytes, type: textResultMime(written.encoding), text: { text, encoding: written.encoding, bom } };
}

/**
 * Translates a file's bytes. Text formats are read in their own encoding, RTF one character per
 * byte, so that what the translator does not touch comes back exactly.
 */
export async function translateDocument(format: DocumentFormat, bytes: Uint8Array, options: FormatOptions): Promise<TranslatedFile> {
  switch (format) {
    case "docx":
      return { bytes: await translateDocx(bytes, options), type: FORMAT_MIME.docx };
    case "pptx":
      return { bytes: await translatePptx(bytes, options), type: FORMAT_MIME.pptx };
    case "xlsx":
      return { bytes: await translateXlsx(bytes, options), type: FORMAT_MIME.xlsx };
    case "epub":
      return { bytes: await translateEpub(bytes, options), type: FORMAT_MIME.epub };
    case "xlf":
    case "xliff":
      return { bytes: await translateXliff(bytes, options), type: FORMAT_MIME[format] };
    case "rtf":
      return { bytes: encodeLatin1(await translateRtf(decodeLatin1(bytes), options)), type: FORMAT_MIME.rtf };
    case "srt":
    case "vtt":
      return translateTextFile(format, bytes, (text) => translateSubtitles(text, options, format));
    case "md":
      return translateTextFile(format, bytes, (text) => translateMarkdown(text, options));
    case "txt":
    case "csv":
      return translateTextFile(format, bytes, (text) => translateTextDocument(text, format, options));
  }
}
