// ZIP containers of the office formats and EPUB: read with bounds, written again in the
// archive's own entry order.
import { Zip, ZipDeflate, ZipPassThrough } from "fflate";

import { type DecodedText, decodeTextFile, encodeTextFile } from "./text-encoding";
import { readCentralDirectory, unpackEntry } from "./zip-read";

export { DamagedArchiveError } from "./zip-read";

export interface ZipEntry {
  name: string;
  bytes: Uint8Array;
}

/**
 * Beyond these a declared archive is treated as a zip bomb rather than a document. The page
 * holds every unpacked entry and, for the parts it translates, their text, their units and the
 * rewritten copy at once, never a part's elements: at its peak under 12 bytes for each byte of
 * a part's XML once parts reach tens of megabytes (8 to 10 at 80 MB, measured by
 * bench/office-read.mjs), so a translated part may hold 384 MB, under 5 GB at its peak on a
 * machine of 24 GB, and the whole archive 512 MB. A part over 64 MB must also look like text:
 * real XML packs to a fortieth of its size at most, so it may unpack to at most 100 times what
 * it takes in the archive.
 */
export const ZIP_MAX_ENTRIES = 20000;
export const ZIP_MAX_TOTAL_BYTES = 512 * 1024 * 1024;
export const ZIP_MAX_TEXT_BYTES = 384 * 1024 * 1024;
export const ZIP_TEXT_BYTES_AT_ANY_RATIO = 64 * 1024 * 1024;
export const ZIP_MAX_TEXT_RATIO = 100;

export interface ZipLimits {
  maxEntries: number;
  maxTotalBytes: number;
  /** The most a single entry that `isText` selects may unpack to. */
  maxTextBytes?: number;
  /** Above this an entry that `isText` selects may unpack to at most `maxTextRatio` times its packed size. */
  textBytesAtAnyRatio?: number;
  maxTextRatio?: number;
  isText?: (name: string) => boolean;
}

export class ArchiveTooLargeError extends Error {
  override name = "ArchiveTooLargeError";
}

const megabytes = (n: number) => `${Math.ceil(n / 1048576)} MB`;

/**
 * Every entry in archive order (names such as "1" keep their place), after decompression.
 * Each entry must unpack to exactly its recorded size and checksum, so a cut or altered part is
 * refused instead of being written back broken.
 */
export function readZip(bytes: Uint8Array, limits: Partial<ZipLimits> = {}): ZipEntry[] {
  const {
    maxEntries = ZIP_MAX_ENTRIES,
    maxTotalBytes = ZIP_MAX_TOTAL_BYTES,
    maxTextBytes = Infinity,
    textBytesAtAnyRatio = Infinity,
    maxTextRatio = Infinity,
    isText,
  } = limits;
  const records = readCentralDirectory(bytes);
  if (records.length > maxEntries) {
    throw new ArchiveTooLargeError(
      `This archive lists ${records.length} entries, more than the ${maxEntries} a document may hold; it was not opened.`,
    );
  }
  let declared = 0;
  for (const record of records) declared += record.size;
  if (declared > maxTotalBytes) {
    throw new ArchiveTooLargeError(
      `This archive would unpack to ${megabytes(declared)}, more than the ${megabytes(maxTotalBytes)} a document may hold; it was not opened.`,
    );
  }
  for (const record of records) {
    if (isText?.(record.name) && record.size > maxTextBytes) {
      throw new ArchiveTooLargeError(
        `The part ${record.name} would unpack to ${megabytes(record.size)} of text, more than the ${megabytes(maxTextBytes)} this page can translate in one part; it was not opened.`,
      );
    }
    if (isText?.(record.name) && record.size > textBytesAtAnyRatio && record.size > maxTextRatio * record.compressedSize) {
      throw new ArchiveTooLargeError(
        `The part ${record.name} would unpack to ${megabytes(record.size)} of text from ${megabytes(record.compressedSize)}, more than ${maxTextRatio} times what it takes in the archive, as no document's text packs; it was not opened.`,
      );
    }
  }
  const seen = new Set<string>();
  const entries: ZipEntry[] = [];
  for (const record of records) {
    if (seen.has(record.name)) continue;
    seen.add(record.name);
    entries.push({ name: record.name, bytes: unpackEntry(bytes, record) });
  }
  return entries;
}

export interface WriteZipOptions {
  /** An entry with this name goes first and uncompressed (EPUB's mimetype). */
  storedFirst?: string;
}

/** An entry to write: its bytes, or its bytes in consecutive pieces. */
export interface ZipEntryToWrite {
  name: string;
  bytes: Uint8Array | readonly Uint8Array[];
}

/** Writes the entries in the given order, each deflated at level 6. */
export function writeZip(entries: readonly ZipEntryToWrite[], options: WriteZipOptions = {}): Uint8Array {
  const chunks: Uint8Array[] = [];
  let failure: Error | null = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const first = entries.filter((e) => e.name === options.storedFirst);
  const rest = entries.filter((e) => e.name !== options.storedFirst);
  const push = (file: ZipPassThrough | ZipDeflate, bytes: Uint8Array | readonly Uint8Array[]) => {
    // Told apart as a list, since bytes made in another realm (a test's page) are no Uint8Array here.
    if (!Array.isArray(bytes)) return file.push(bytes as Uint8Array, true);
    const pieces = bytes as readonly Uint8Array[];
    if (pieces.length === 0) return file.push(new Uint8Array(0), true);
    pieces.forEach((piece, k) => file.push(piece, k === pieces.length - 1));
  };
  for (const entry of first) {
    const file = new ZipPassThrough(entry.name);
    zip.add(file);
    push(file, entry.bytes);
  }
  for (const entry of rest) {
    const file = new ZipDeflate(entry.name, { level: 6 });
    zip.add(file);
    push(file, entry.bytes);
  }
  zip.end();
  if (failure) throw failure;
  let size = 0;
  for (const c of chunks) size += c.length;
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/** The part a format cannot do without, and the words that name it to the user. */
export interface RequiredPart {
  test: (name: string) => boolean;
  /** Completes "This {format} file has no …". */
  missing: string;
  format: string;
}

export interface RewriteZipOptions extends WriteZipOptions {
  required?: RequiredPart;
}

export class MissingPartError extends Error {
  override name = "MissingPartError";
}

/**
 * Rewrites the chosen text entries of an archive. `rewrite` gets every text entry that `wanted`
 * selects, in archive order, and returns the new texts by name, whole or in pieces that are
 * encoded one by one; each is written back in the encoding it was read in (UTF-8, or UTF-16 or
 * UTF-32 by its byte-order mark), and every entry
 * it does not return is carried as it is. A selected entry in no such encoding is refused by
 * name rather than left untranslated, and an archive without the `required` part is refused
 * rather than given back as if translated.
 */
export async function rewriteZipText(
  bytes: Uint8Array,
  wanted: (name: string) => boolean,
  rewrite: (texts: { name: string; text: string }[]) => Promise<Map<string, string | readonly string[]>>,
  options: RewriteZipOptions = {},
): Promise<Uint8Array> {
  const entries = readZip(bytes, {
    isText: wanted,
    maxTextBytes: ZIP_MAX_TEXT_BYTES,
    textBytesAtAnyRatio: ZIP_TEXT_BYTES_AT_ANY_RATIO,
    maxTextRatio: ZIP_MAX_TEXT_RATIO,
  });
  const { required } = options;
  if (required && !entries.some((e) => required.test(e.name))) {
    throw new MissingPartError(
      `This ${required.format} file has no ${required.missing}; it is damaged or of another kind. Nothing was translated.`,
    );
  }
  const texts: { name: string; text: string }[] = [];
  const encodings = new Map<string, DecodedText>();
  for (const entry of entries) {
    if (!wanted(entry.name)) continue;
    const decoded = decodeTextFile(entry.bytes, { legacy: false, format: "XML", part: entry.name });
    encodings.set(entry.name, decoded);
    texts.push({ name: entry.name, text: decoded.text });
  }
  const rewritten = await rewrite(texts);
  return writeZip(
    entries.map((e) => {
      const text = rewritten.get(e.name);
      if (text === undefined) return e;
      const { encoding, bom } = encodings.get(e.name)!;
      if (typeof text === "string") return { name: e.name, bytes: encodeTextFile(text, encoding, bom).bytes };
      return { name: e.name, bytes: text.map((piece, k) => encodeTextFile(piece, encoding, bom && k === 0).bytes) };
    }),
    options,
  );
}
