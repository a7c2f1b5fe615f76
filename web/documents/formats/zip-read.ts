// Reading a ZIP archive's central directory and unpacking its entries, checked against what the
// directory records: the size each entry unpacks to and its CRC-32.
import { inflateSync } from "fflate";

import { decodeLatin1, decodeUtf8 } from "./text";

export interface ZipRecord {
  name: string;
  method: number;
  flags: number;
  crc: number;
  compressedSize: number;
  /** What the entry unpacks to, as the directory records it. */
  size: number;
  localOffset: number;
}

const damaged = (why: string) => new DamagedArchiveError(`This file is not a readable archive: ${why}.`);

export class DamagedArchiveError extends Error {
  override name = "DamagedArchiveError";
}

const u16 = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8);
const u32 = (b: Uint8Array, at: number) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
const u64 = (b: Uint8Array, at: number) => u32(b, at) + u32(b, at + 4) * 2 ** 32;

const END_OF_DIRECTORY = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const MAX_COMMENT = 0xffff;

/** The entries the central directory lists, in its order. */
export function readCentralDirectory(bytes: Uint8Array): ZipRecord[] {
  let end = bytes.length - 22;
  const lowest = Math.max(0, end - MAX_COMMENT);
  while (end >= lowest && u32(bytes, end) !== END_OF_DIRECTORY) end--;
  if (end < lowest) throw damaged("no end of central directory");
  let count = u16(bytes, end + 10);
  let offset = u32(bytes, end + 16);
  if (end >= 20 && u32(bytes, end - 20) === ZIP64_LOCATOR) {
    const at = u64(bytes, end - 12);
    if (at + 56 > bytes.length || u32(bytes, at) !== ZIP64_END) throw damaged("a broken ZIP64 directory record");
    count = u64(bytes, at + 32);
    offset = u64(bytes, at + 48);
  }
  const records: ZipRecord[] = [];
  let at = offset;
  for (let k = 0; k < count; k++) {
    if (at + 46 > bytes.length || u32(bytes, at) !== DIRECTORY_ENTRY) throw damaged("its central directory is cut or corrupt");
    const flags = u16(bytes, at + 8);
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const commentLength = u16(bytes, at + 32);
    const next = at + 46 + nameLength + extraLength + commentLength;
    if (next > bytes.length) throw damaged("its central directory is cut or corrupt");
    const rawName = bytes.subarray(at + 46, at + 46 + nameLength);
    const record: ZipRecord = {
      // Bit 11 marks UTF-8 names; others are read one character per byte. Some Windows tools
      // write "\" between folders; archive tools read it as "/", and so does this reader.
      name: (flags & 0x800 ? decodeUtf8(rawName) : decodeLatin1(rawName)).replace(/\\/g, "/"),
      method: u16(bytes, at + 10),
      flags,
      crc: u32(bytes, at + 16),
      compressedSize: u32(bytes, at + 20),
      size: u32(bytes, at + 24),
      localOffset: u32(bytes, at + 42),
    };
    readZip64Extra(bytes.subarray(at + 46 + nameLength, at + 46 + nameLength + extraLength), record);
    records.push(record);
    at = next;
  }
  return records;
}

/** Sizes and offsets too large for 32 bits stand in the ZIP64 extra field, in this order. */
function readZip64Extra(extra: Uint8Array, record: ZipRecord): void {
  for (let at = 0; at + 4 <= extra.length; ) {
    const id = u16(extra, at);
    const length = u16(extra, at + 2);
    if (id === 0x0001) {
      let field = at + 4;
      for (const key of ["size", "compressedSize", "localOffset"] as const) {
        if (record[key] !== 0xffffffff) continue;
        if (field + 8 > at + 4 + length) throw damaged(`a broken ZIP64 field in ${record.name}`);
        record[key] = u64(extra, field);
        field += 8;
      }
      return;
    }
    at += 4 + length;
  }
}

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let c = -1;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

/** The entry's content, exactly its recorded size and checksum, or a `DamagedArchiveError`. */
export function unpackEntry(bytes: Uint8Array, record: ZipRecord): Uint8Array {
  const { name, localOffset } = record;
  if (record.flags & 0x1) throw new DamagedArchiveError(`The part ${name} is encrypted; it cannot be read.`);
  if (localOffset + 30 > bytes.length || u32(bytes, localOffset) !== LOCAL_HEADER) {
    throw damaged(`the entry ${name} is missing`);
  }
  const dataStart = localOffset + 30 + u16(bytes, localOffset + 26) + u16(bytes, localOffset + 28);
  if (dataStart + record.compressedSize > bytes.length) throw damaged(`the entry ${name} is cut short`);
  const data = bytes.subarray(dataStart, dataStart + record.compressedSize);
  let out: Uint8Array;
  if (record.method === 0) {
    if (data.length !== record.size) throw damaged(`the entry ${name} does not have its recorded size`);
    out = data.slice();
  } else if (record.method === 8) {
    out = inflateExactly(data, record);
  } else {
    throw new DamagedArchiveError(`The part ${name} is compressed with method ${record.method}, which this reader does not know.`);
  }
  if (crc32(out) !== record.crc) throw damaged(`the entry ${name} fails its checksum`);
  return out;
}

function inflateExactly(data: Uint8Array, record: ZipRecord): Uint8Array {
  // Into a buffer one byte longer than the record, which the inflater never grows: it stops
  // after the block that fills it, so an entry that unpacks past its size costs no memory and
  // at most one block's time, and shows by filling the extra byte.
  let out: Uint8Array;
  try {
    out = inflateSync(data, { out: new Uint8Array(record.size + 1) });
  } catch (error) {
    throw damaged(`the entry ${record.name} is corrupt (${(error as Error).message})`);
  }
  if (out.length > record.size) throw damaged(`the entry ${record.name} unpacks to more than its recorded size`);
  if (out.length < record.size) throw damaged(`the entry ${record.name} unpacks to less than its recorded size`);
  return out;
}
