import { afterEach, describe, expect, it, vi } from "vitest";

import { translateEpub } from "./epub";
import { translateDocx, translatePptx, translateXlsx } from "./office";
import { markingOptions } from "./test-support";
import { encodeUtf8 } from "./text";
import { archive, entryText } from "./zip-fixture";
import { ArchiveTooLargeError, DamagedArchiveError, MissingPartError, readZip, writeZip } from "./zip";
import { crc32 } from "./zip-read";
import { type TextEncoding, decodeTextFile, encodeTextFile } from "./text-encoding";

const view = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

/** Offsets of an entry's central directory record and local header in an archive. */
function locate(bytes: Uint8Array, name: string): { central: number; local: number } {
  const data = view(bytes);
  for (let at = bytes.length - 46; at >= 0; at--) {
    if (data.getUint32(at, true) !== 0x02014b50) continue;
    const length = data.getUint16(at + 28, true);
    if (new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + length)) === name) {
      return { central: at, local: data.getUint32(at + 42, true) };
    }
  }
  throw new Error(`no record of ${name}`);
}

/** A copy of the archive whose records say the entry unpacks to `size` bytes. */
function withRecordedSize(bytes: Uint8Array, name: string, size: number): Uint8Array {
  const copy = bytes.slice();
  const { central, local } = locate(copy, name);
  view(copy).setUint32(central + 24, size, true);
  view(copy).setUint32(local + 22, size, true);
  return copy;
}

const DOCUMENT = '<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>';

describe("reading archives", () => {
  afterEach(() => vi.restoreAllMocks());

  it("fails a part whose text cannot be held rather than passing it over untranslated", async () => {
    // What a decoder does with a part too large for one string.
    vi.spyOn(TextDecoder.prototype, "decode").mockImplementation(() => {
      throw new RangeError("Invalid string length");
    });
    const options = markingOptions();
    await expect(translateDocx(archive({ "word/document.xml": DOCUMENT }), options)).rejects.toThrow(RangeError);
    expect(options.calls).toEqual([]);
  });

  it("computes the standard CRC-32", () => {
    expect(crc32(encodeUtf8("123456789"))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
  });

  it("gives back every entry exactly, stored or deflated, in archive order", () => {
    const image = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7919) % 251);
    const bytes = writeZip(
      [
        { name: "mimetype", bytes: encodeUtf8("application/epub+zip") },
        { name: "b/", bytes: new Uint8Array(0) },
        { name: "a/image.bin", bytes: image },
        { name: "ünïcode.xml", bytes: encodeUtf8("<x/>") },
        // Given in pieces, stored as one entry; no pieces is an empty entry.
        { name: "pieces.bin", bytes: [image.subarray(0, 1), image.subarray(1, 40000), new Uint8Array(0), image.subarray(40000)] },
        { name: "none.bin", bytes: [] },
      ],
      { storedFirst: "mimetype" },
    );
    const entries = readZip(bytes);
    expect(entries.map((e) => e.name)).toEqual(["mimetype", "b/", "a/image.bin", "ünïcode.xml", "pieces.bin", "none.bin"]);
    expect(entries[2].bytes).toEqual(image);
    expect(entries[4].bytes).toEqual(image);
    expect(entries[5].bytes).toEqual(new Uint8Array(0));
    expect(new TextDecoder().decode(entries[0].bytes)).toBe("application/epub+zip");
  });

  it.each<[string, (bytes: Uint8Array) => Uint8Array, RegExp]>([
    ["an entry longer than its record", (b) => withRecordedSize(b, "word/document.xml", 20), /unpacks to more than its recorded size/],
    ["an entry shorter than its record", (b) => withRecordedSize(b, "word/document.xml", DOCUMENT.length + 5), /unpacks to less than its recorded size/],
    [
      "a wrong checksum",
      (b) => {
        const copy = b.slice();
        const { central } = locate(copy, "word/document.xml");
        view(copy).setUint32(central + 16, view(copy).getUint32(central + 16, true) ^ 1, true);
        return copy;
      },
      /fails its checksum/,
    ],
    ["an archive cut short", (b) => b.subarray(0, b.length - 30), /not a readable archive/],
    ["bytes that are no archive", () => Uint8Array.from([1, 2, 3, 4]), /no end of central directory/],
  ])("refuses %s with a message, never a cut part", async (_, damage, message) => {
    const bytes = damage(archive({ "[Content_Types].xml": "<Types/>", "word/document.xml": DOCUMENT }));
    expect(() => readZip(bytes)).toThrow(DamagedArchiveError);
    await expect(translateDocx(bytes, markingOptions())).rejects.toThrow(message);
  });

  it("refuses a part that would unpack beyond what the page can translate, naming the limit", async () => {
    // A record of 400 MB for a small part: refused from the records, before anything is unpacked.
    const bomb = withRecordedSize(archive({ "word/document.xml": DOCUMENT }), "word/document.xml", 400 * 1048576);
    const options = markingOptions();
    const failure = translateDocx(bomb, options);
    await expect(failure).rejects.toThrow(ArchiveTooLargeError);
    await expect(failure).rejects.toThrow(
      "The part word/document.xml would unpack to 400 MB of text, more than the 384 MB this page can translate in one part; it was not opened.",
    );
    expect(options.calls).toEqual([]);
    // Past 64 MB a part must pack as text packs: 100 MB from a part of a few bytes is a bomb.
    const packed = withRecordedSize(archive({ "word/document.xml": DOCUMENT }), "word/document.xml", 100 * 1048576);
    await expect(translateDocx(packed, options)).rejects.toThrow(
      /^The part word\/document\.xml would unpack to 100 MB of text from 1 MB, more than 100 times what it takes in the archive, as no document's text packs; it was not opened\.$/,
    );
    expect(options.calls).toEqual([]);
    // The same size passes the limits for a part that is only carried over; unpacking then finds
    // the record false.
    const picture = withRecordedSize(archive({ "word/media/big.bin": "x" }), "word/media/big.bin", 300 * 1048576);
    expect(() => readZip(picture, { isText: (n) => n.endsWith(".xml"), maxTextBytes: 64 * 1048576 })).toThrow(DamagedArchiveError);
  });
});

describe("text parts in other encodings", () => {
  const declared = (encoding: string) => `<?xml version="1.0" encoding="${encoding}"?>\n${DOCUMENT}`;

  it.each<[TextEncoding, boolean, string]>([
    ["utf-16le", true, "UTF-16"],
    ["utf-16be", true, "UTF-16"],
    ["utf-32le", true, "UTF-32"],
    ["utf-8", true, "UTF-8"],
    ["utf-8", false, "UTF-8"],
  ])("a part in %s (mark: %s) is translated and written back in its own encoding", async (encoding, bom, name) => {
    const input = encodeTextFile(declared(name), encoding, bom).bytes;
    const output = await translateDocx(archive({ "word/document.xml": input }), markingOptions());
    const part = readZip(output).find((e) => e.name === "word/document.xml")!.bytes;
    expect(decodeTextFile(part, { legacy: false, format: "XML" })).toEqual({ text: declared(name).replace("<w:t>Hello", '<w:t xml:space="preserve">«Hello»'), encoding, bom });
  });

  it("refuses a part in an encoding it cannot know, naming the part, before anything is translated", async () => {
    const latin1 = Uint8Array.from(declared("ISO-8859-1").replace("Hello", "Caf\u00e9"), (c) => c.charCodeAt(0));
    const options = markingOptions();
    await expect(translateDocx(archive({ "word/document.xml": latin1 }), options)).rejects.toThrow(
      /^The XML part word\/document\.xml could not be read: it is not valid UTF-8\./,
    );
    expect(options.calls).toEqual([]);
  });
});

describe("archives without the parts of their format", () => {
  const translators = { DOCX: translateDocx, PPTX: translatePptx, XLSX: translateXlsx, EPUB: translateEpub };
  const otherParts = { "[Content_Types].xml": "<Types/>", "docProps/core.xml": "<coreProperties/>" };

  it.each<[keyof typeof translators, Record<string, string>, string]>([
    ["DOCX", {}, "word/document.xml, the part that holds a Word document's text"],
    ["DOCX", { ...otherParts, "word/styles.xml": "<w:styles/>" }, "word/document.xml, the part that holds a Word document's text"],
    ["PPTX", otherParts, "slide (ppt/slides/slide1.xml and on)"],
    ["XLSX", otherParts, "sheet or shared strings (xl/worksheets/sheet1.xml, xl/sharedStrings.xml)"],
    ["EPUB", { mimetype: "application/epub+zip", "META-INF/container.xml": "<container/>" }, "chapter, package or table of contents (.xhtml, .opf or .ncx part)"],
  ])("refuses a %s archive of %j, naming what is missing", async (format, files, missing) => {
    const options = markingOptions();
    const refused = translators[format](archive(files), options);
    await expect(refused).rejects.toBeInstanceOf(MissingPartError);
    await expect(refused).rejects.toThrow(`This ${format} file has no ${missing}; it is damaged or of another kind. Nothing was translated.`);
    expect(options.calls).toEqual([]);
  });

  it("reads part names written with backslashes as folders, as archive tools do", async () => {
    const options = markingOptions();
    const out = await translateDocx(archive({ "[Content_Types].xml": "<Types/>", "word\\document.xml": DOCUMENT }), options);
    expect(options.calls).toEqual([["Hello"]]);
    expect(entryText(out, "word/document.xml")).toContain("«Hello»");
  });
});
