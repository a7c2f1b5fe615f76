// Real RTF, subtitle, plain text and CSV files from Debian packages (tests/fixtures/documents/
// real/SOURCES) go through their translators. Returning every segment unchanged must give back
// the file itself; marking every segment must mark every text and change nothing else: not a
// timing, a cue number, a cell, a separator, the encoding or any RTF markup. LibreOffice reads
// the marked RTF back to the same text.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

import { afterAll, describe, expect, it } from "vitest";

import { detectSeparator, parseDelimited } from "../../web/documents/formats/plain-text";
import { type DocumentFormat, translateDocument } from "../../web/documents/formats/registry";
import { parseRtfRuns } from "../../web/documents/formats/rtf";
import { parseSubtitles } from "../../web/documents/formats/subtitles";
import { markingOptions } from "../../web/documents/formats/test-support";
import { decodeTextFile } from "../../web/documents/formats/text-encoding";

const REAL = join(__dirname, "../fixtures/documents/real");
// Tab-separated files are read by the CSV translator.
const FORMAT_OF: Readonly<Record<string, DocumentFormat>> = { rtf: "rtf", srt: "srt", vtt: "vtt", txt: "txt", csv: "csv", tsv: "csv" };
const formatOf = (name: string) => FORMAT_OF[name.slice(name.lastIndexOf(".") + 1)];
const files = readdirSync(REAL).filter((name) => formatOf(name) !== undefined);
const out = mkdtempSync(join(tmpdir(), "parlowen-real-text-"));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const unmark = (text: string) => text.replace(/[«»]/g, "");
const hasLetter = (text: string) => /\p{L}/u.test(text);
const read = (bytes: Uint8Array) => decodeTextFile(bytes, { legacy: true, format: "test" });
const identity = { translate: async (texts: string[]) => texts };
/** What a viewer shows of some cue lines: no tags, one space between words. */
const shown = (lines: string[]) => lines.join(" ").replace(/<[^>]*>/g, "").replace(/\s+/g, " ").trim();

function checkSubtitles(input: string, output: string) {
  const before = parseSubtitles(input).blocks;
  const after = parseSubtitles(output).blocks;
  expect(after.map((b) => b.kind)).toEqual(before.map((b) => b.kind));
  before.forEach((block, k) => {
    const twin = after[k];
    if (block.kind === "pass" || twin.kind === "pass") return expect(twin).toEqual(block);
    expect([twin.cue.identifier, twin.cue.timing]).toEqual([block.cue.identifier, block.cue.timing]);
    expect(unmark(shown(twin.cue.lines))).toBe(shown(block.cue.lines));
    if (hasLetter(shown(block.cue.lines))) expect(twin.cue.lines.join("\n")).toContain("«");
  });
}

function checkLines(input: string, output: string) {
  const before = input.split("\n");
  const after = output.split("\n");
  expect(after.map(unmark)).toEqual(before);
  before.forEach((line, k) => expect(after[k].includes("«")).toBe(hasLetter(line)));
}

function checkCells(input: string, output: string) {
  const separator = detectSeparator(input);
  expect(detectSeparator(output)).toBe(separator);
  const before = parseDelimited(input, separator);
  const marked = before.map((row) => row.map((cell) => (hasLetter(cell) ? `«${cell}»` : cell)));
  expect(parseDelimited(output, separator)).toEqual(marked);
}

/** An RTF file with the text of its runs left out: all that a translation may not change. */
const rtfMarkup = (rtf: string) => {
  let at = 0;
  let markup = "";
  for (const run of parseRtfRuns(rtf)) {
    markup += rtf.slice(at, run.start) + "\u0000";
    at = run.end;
  }
  return markup + rtf.slice(at);
};

const markedRtf = new Map<string, string>();

// LibreOffice starting with a fresh profile and converting a dozen files on two busy cores takes
// a minute or more; its case waits longer than LibreOffice may run, so a hang fails as LibreOffice's.
const LIBREOFFICE_MS = 240_000;
const LIBREOFFICE_CASE_MS = LIBREOFFICE_MS + 30_000;

describe("real text documents", () => {
  it("has real files of the text formats", () => {
    // No Debian package found ships a WebVTT file.
    const formats = new Set(files.map(formatOf));
    for (const format of ["rtf", "srt", "txt", "csv"]) expect(formats.has(format as DocumentFormat), format).toBe(true);
  });

  it.each(files)("%s comes back byte for byte when nothing is translated", async (name) => {
    const input = new Uint8Array(readFileSync(join(REAL, name)));
    const result = await translateDocument(formatOf(name), input, identity);
    expect(Buffer.from(result.bytes).equals(Buffer.from(input))).toBe(true);
  });

  it.each(files)("%s has every text marked and nothing else changed", async (name) => {
    const format = formatOf(name);
    const input = new Uint8Array(readFileSync(join(REAL, name)));
    const options = markingOptions();
    const result = await translateDocument(format, input, options);
    expect(options.calls.flat().length, "segments sent").toBeGreaterThan(0);
    if (format === "rtf") {
      const marked = Buffer.from(result.bytes).toString("latin1");
      markedRtf.set(name, marked);
      expect(rtfMarkup(marked)).toBe(rtfMarkup(Buffer.from(input).toString("latin1")));
      return;
    }
    const before = read(input);
    const after = read(result.bytes);
    expect([after.encoding, after.bom]).toEqual([before.encoding, before.bom]);
    expect(result.type).toBe(`text/plain;charset=${before.encoding}`);
    if (format === "srt" || format === "vtt") checkSubtitles(before.text, after.text);
    else if (format === "txt") checkLines(before.text, after.text);
    else checkCells(before.text, after.text);
  });

  it("LibreOffice reads every marked RTF file to the text of its original, marked", { timeout: LIBREOFFICE_CASE_MS }, () => {
    const names = files.filter((name) => formatOf(name) === "rtf");
    expect([...markedRtf.keys()].sort()).toEqual(names.sort());
    const sources = join(out, "rtf");
    mkdirSync(sources);
    const paths = names.flatMap((name) => {
      const marked = join(sources, name.replace(/\.rtf$/, ".marked.rtf"));
      writeFileSync(marked, markedRtf.get(name)!, "latin1");
      return [join(REAL, name), marked];
    });
    // One LibreOffice, with a profile of its own, converts all the files.
    execFileSync(
      "soffice",
      [`-env:UserInstallation=file://${out}/lo-profile`, "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", join(out, "txt"), ...paths],
      { timeout: LIBREOFFICE_MS, stdio: ["ignore", "pipe", "pipe"] },
    );
    for (const name of names) {
      const text = (file: string) => readFileSync(join(out, "txt", basename(file).replace(/\.rtf$/, ".txt")), "utf8").replace(/^\uFEFF/, "");
      const original = text(name);
      const marked = text(name.replace(/\.rtf$/, ".marked.rtf"));
      expect(unmark(marked), name).toBe(original);
      const lines = original.split("\n");
      marked.split("\n").forEach((line, k) => {
        // A paragraph is one text: marked once from its first word to its last, a tab or a
        // line break between two texts.
        for (const part of line.split("\t")) {
          if (hasLetter(part)) expect(part.trim(), `${name}: ${lines[k]}`).toMatch(/^[^«»\p{L}]*«[^«»]*»[^«»\p{L}]*$/u);
        }
      });
    }
  });
});
