// Real documents made by LibreOffice, pandoc and python-docx (scripts/make-document-fixtures.sh)
// go through their translator with a marking translator. With the text blanked, input and
// output must be identical apart from what the translators may add; then the outputs are read
// back by the tools that made them.
import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { afterAll, describe, expect, it } from "vitest";

import { documentFormat, outputName, translateDocument } from "../../web/documents/formats/registry";
import { markingOptions } from "../../web/documents/formats/test-support";
import { readZip } from "../../web/documents/formats/zip";
import { ZIP_BLANKERS, blankRtf, blankXliff, latin1, utf8 } from "../e2e/document-blanking.mjs";

const EPUBCHECK = "/usr/share/java/epubcheck.jar";
const FIXTURES = join(__dirname, "../fixtures/documents");
const out = mkdtempSync(join(tmpdir(), "parlowen-docs-"));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const unmark = (text: string) => text.replace(/[«»]/g, "");

const fixtures = readdirSync(FIXTURES).filter((name) => documentFormat(name) !== undefined);
const outputs = new Map<string, string>();

describe("round trips of real documents", () => {
  it("has a fixture of every format", () => {
    const formats = new Set(fixtures.map((f) => documentFormat(f)));
    expect([...formats].sort()).toEqual(["csv", "docx", "epub", "md", "pptx", "rtf", "srt", "txt", "vtt", "xlf", "xliff", "xlsx"]);
  });

  it.each(fixtures)("%s", async (name) => {
    const format = documentFormat(name)!;
    const input = new Uint8Array(readFileSync(join(FIXTURES, name)));
    const options = markingOptions();
    const result = await translateDocument(format, input, options);
    expect(options.calls.flat().length, "segments sent").toBeGreaterThan(0);
    const saved = join(out, outputName(name, format, "spa_Latn"));
    writeFileSync(saved, result.bytes);
    outputs.set(name, saved);

    const zipBlank = ZIP_BLANKERS[format];
    if (zipBlank) {
      const before = readZip(input);
      const after = readZip(result.bytes);
      expect(after.map((e) => e.name)).toEqual(
        format === "epub" ? ["mimetype", ...before.map((e) => e.name).filter((n) => n !== "mimetype")] : before.map((e) => e.name),
      );
      let changed = 0;
      for (const entry of before) {
        const next = after.find((e) => e.name === entry.name)!;
        const blank = zipBlank(entry.name);
        if (!blank) {
          expect(Buffer.compare(next.bytes, entry.bytes), entry.name).toBe(0);
          continue;
        }
        if (Buffer.compare(next.bytes, entry.bytes) !== 0) changed++;
        expect(blank(utf8(next.bytes)), entry.name).toBe(blank(utf8(entry.bytes)));
      }
      expect(changed).toBeGreaterThan(0);
    } else if (format === "rtf") {
      expect(blankRtf(latin1(result.bytes))).toBe(blankRtf(latin1(input)));
    } else if (format === "xlf" || format === "xliff") {
      expect(blankXliff(utf8(result.bytes))).toBe(blankXliff(utf8(input)));
    } else {
      // Text formats: the marks are the only difference, byte-order mark and line ends included.
      expect(unmark(utf8(result.bytes))).toBe(utf8(input));
    }
  });
});

// The validators come from Debian packages installed by scripts/install-deps.sh; a machine
// without them skips these checks, CI never does.
const has = (tool: string) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0 || process.env.CI === "true";
const run = (tool: string, args: string[], timeout: number) => execFileSync(tool, args, { encoding: "utf8", timeout, stdio: ["ignore", "pipe", "pipe"] });

describe("outputs read back by their tools", () => {
  it.runIf(has("soffice"))(
    "LibreOffice opens the office documents and the RTF with the translated text",
    () => {
      // The two reports share a name, and one conversion takes them all: the RTF goes in renamed.
      const rtf = join(out, "report-rtf.es.rtf");
      copyFileSync(outputs.get("report.rtf")!, rtf);
      const files = [outputs.get("report.docx")!, rtf, outputs.get("prices.xlsx")!, outputs.get("plan.pptx")!];
      // One LibreOffice with a profile of its own converts every file: HTML is the one export
      // that Writer, Calc and Impress all have. Starting cold on two busy cores takes a minute.
      run("soffice", [`-env:UserInstallation=file://${out}/lo-profile`, "--headless", "--convert-to", "html", "--outdir", join(out, "lo"), ...files], 240_000);
      // What the page shows: LibreOffice wraps its HTML lines and keeps characters as UTF-8.
      const text = (name: string) => readFileSync(join(out, "lo", name), "utf8").replace(/<[^>]*>/g, "").replace(/\s+/g, " ");
      expect(text("report.es.html")).toContain("«Quarterly report»");
      expect(text("report.es.html")).toContain("«Costs stayed flat at the café.»");
      expect(text("report.es.html"), "the page header").toContain("«Confidential draft»");
      expect(text("report.es.html")).toContain("12.5 %");
      expect(text("report-rtf.es.html")).toContain("«Quarterly report»");
      expect(text("prices.es.html")).toContain("«Fresh from the farm»");
      expect(text("prices.es.html"), "the formula still computes").toMatch(/\b2\.1\b/);
      expect(text("plan.es.html")).toContain("«Reach new readers»");
    },
    // Longer than LibreOffice may run, so a hang fails as LibreOffice's own timeout.
    270_000,
  );

  it.runIf(has("pandoc"))("pandoc reads the Word notes and the book", () => {
    const notes = run("pandoc", ["-t", "plain", "--wrap=none", outputs.get("notes.docx")!], 20_000).replace(/\[\d+\]/g, "");
    expect(notes).toContain("«A note about the town.»");
    expect(notes).toContain("«It was a quiet morning in the old town. The baker opened early.»");
    const book = run("pandoc", ["-t", "plain", outputs.get("book.epub")!], 20_000);
    expect(book).toContain("«The first chapter»");
    expect(book).toContain("code stays as it is");
  });

  // Debian installs epubcheck as a jar that relies on binfmt to run; java runs it directly.
  it.runIf(has("java") && existsSync(EPUBCHECK))(
    "epubcheck accepts the book",
    () => {
      // A Java start and a check of one small book: a minute on a busy machine.
      const check = spawnSync("java", ["-jar", EPUBCHECK, outputs.get("book.epub")!], { encoding: "utf8", timeout: 120_000 });
      expect(check.status, check.stdout + check.stderr).toBe(0);
    },
    150_000,
  );

  it.runIf(has("xmllint"))(
    "xmllint finds the XLIFF outputs well-formed",
    () => {
      // Two small files in one run.
      const check = spawnSync("xmllint", ["--noout", outputs.get("strings.xlf")!, outputs.get("strings.xliff")!], { encoding: "utf8", timeout: 20_000 });
      expect(check.status, check.stderr).toBe(0);
    },
    30_000,
  );
});
