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
import { decodeLatin1, decodeUtf8, encodeLatin1, encodeUtf8 } from "./text";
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

/** The download type of a text result. */
export const TEXT_RESULT_MIME = "text/plain;charset=utf-8";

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
}

/**
 * Translates a file's bytes. Text formats are read as UTF-8 with their byte-order mark kept,
 * RTF one character per byte, so that what the translator does not touch comes back exactly.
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
      return { bytes: encodeUtf8(await translateSubtitles(decodeUtf8(bytes), options)), type: TEXT_RESULT_MIME };
    case "md":
      return { bytes: encodeUtf8(await translateMarkdown(decodeUtf8(bytes), options)), type: TEXT_RESULT_MIME };
    case "txt":
    case "csv":
      return { bytes: encodeUtf8(await translateTextDocument(decodeUtf8(bytes), format, options)), type: TEXT_RESULT_MIME };
  }
}
