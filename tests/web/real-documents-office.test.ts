// Real Word documents, presentations and workbooks that nobody on the project wrote (from
// Debian packages, listed in tests/fixtures/documents/real/SOURCES) go through their
// translator three times: unchanged, marked, and into Hebrew. Unchanged, every part comes back
// byte for byte. Marked, the markup is the input's with the text blanked, every word of a
// paragraph is marked, what must stay (field results and instructions, phonetic guides, runs set
// as code, numbers and formulas) stays, and each paragraph's text without the marks is the
// input's. Every output is then read by xmllint and opened by LibreOffice.
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";

import { afterAll, describe, expect, it } from "vitest";

import { type CodeRun, presentationCodeRun, wordCodeRuns } from "../../web/documents/formats/code-runs";
import { documentFormat, translateDocument } from "../../web/documents/formats/registry";
import type { FormatOptions } from "../../web/documents/formats/segments";
import { markingOptions, propertyOrderFaults } from "../../web/documents/formats/test-support";
import { type XmlElement, descendants, isElement, parseXml, textOf } from "../../web/documents/formats/xml-tree";
import { readZip } from "../../web/documents/formats/zip";
import { ZIP_BLANKERS, utf8 } from "../e2e/document-blanking.mjs";

const REAL = join(__dirname, "../fixtures/documents/real");
const FORMATS = ["docx", "pptx", "xlsx"] as const;
type Office = (typeof FORMATS)[number];
const files = readdirSync(REAL).filter((name) => (FORMATS as readonly string[]).includes(documentFormat(name) ?? ""));
const out = mkdtempSync(join(tmpdir(), "parlowen-real-office-"));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const PARTS: Record<Office, RegExp> = {
  docx: /^word\/(?:document|header\d*|footer\d*|footnotes|endnotes)\.xml$/,
  pptx: /^ppt\/(?:slides\/slide\d+|notesSlides\/notesSlide\d+)\.xml$/,
  xlsx: /^xl\/(?:sharedStrings|worksheets\/sheet[^/]*)\.xml$/,
};

interface UnitText {
  /** The text the reader sees in the unit, field results and readings left out. */
  free: string;
  /** Field results and instructions, phonetic readings: each must come back as it was. */
  fixed: string[];
}


/**
 * A Word paragraph's text elements in order, each with whether it belongs to a field that
 * begins and ends in the paragraph (except the shown text of a link field), or to a simple field.
 */
function wordParagraph(paragraph: XmlElement, isCode: CodeRun): UnitText {
  const items: XmlElement[] = [];
  const inSimpleField = new Set<XmlElement>();
  const collect = (e: XmlElement, inSimple: boolean): void => {
    for (const c of e.children) {
      if (!isElement(c) || c.name === "w:p") continue;
      if (c.name === "w:t" || c.name === "w:fldChar" || c.name === "w:instrText") items.push(c);
      // Code stays as it stands, as a field's result does.
      const simple = inSimple || c.name === "w:fldSimple" || (c.name === "w:r" && isCode(c, paragraph));
      if (simple) inSimpleField.add(c);
      collect(c, simple);
    }
  };
  collect(paragraph, false);
  const ends = new Map<number, number>();
  const stack: number[] = [];
  items.forEach((item, k) => {
    const type = item.attributes["w:fldCharType"];
    if (item.name !== "w:fldChar") return;
    if (type === "begin") stack.push(k);
    else if (type === "end" && stack.length) ends.set(stack.pop()!, k);
  });
  const unit: UnitText = { free: "", fixed: [] };
  const active: { local: boolean; link: boolean; separated: boolean }[] = [];
  items.forEach((item, k) => {
    if (item.name === "w:fldChar") {
      const type = item.attributes["w:fldCharType"];
      if (type === "begin") active.push({ local: ends.has(k), link: false, separated: false });
      else if (type === "separate" && active.length) active[active.length - 1].separated = true;
      else if (type === "end") active.pop();
      return;
    }
    if (item.name === "w:instrText") {
      const field = active.at(-1);
      if (field && !field.separated && /^\s*HYPERLINK\b/.test(textOf(item))) field.link = true;
      unit.fixed.push(textOf(item));
      return;
    }
    const fixed = inSimpleField.has(item) || active.some((f) => f.local && !(f.link && f.separated));
    if (fixed) unit.fixed.push(textOf(item));
    else unit.free += textOf(item);
  });
  return unit;
}

/** Units of a part: paragraphs, or string items and inline cells. */
function units(format: Office, xml: string, styles: string | undefined): UnitText[] {
  const root = parseXml(xml);
  if (format === "docx") {
    const isCode = wordCodeRuns(styles);
    return descendants(root, (e) => e.name === "w:p").map((p) => wordParagraph(p, isCode));
  }
  const [unitName, textName, fixedIn] = format === "pptx" ? ["a:p", "a:t", "a:fld"] : ["", "t", "rPh"];
  const found = format === "pptx" ? descendants(root, (e) => e.name === unitName) : descendants(root, (e) => e.name === "si" || e.name === "is");
  return found.map((unit) => {
    const text: UnitText = { free: "", fixed: [] };
    const walk = (e: XmlElement, fixed: boolean): void => {
      for (const c of e.children) {
        if (!isElement(c)) continue;
        if (c.name === textName) {
          if (fixed) text.fixed.push(textOf(c));
          else text.free += textOf(c);
        } else {
          walk(c, fixed || c.name === fixedIn || (c.name === "a:r" && presentationCodeRun(c, unit)));
        }
      }
    };
    walk(unit, false);
    return text;
  });
}

const hasWords = (format: Office, text: string): boolean =>
  /\p{L}/u.test(text) && !(format === "xlsx" && text.trim().startsWith("="));
const unmark = (text: string) => text.replace(/[«»]/g, "");

const identity: FormatOptions = { translate: async (texts) => texts };
// Every word in Hebrew, so each paragraph becomes right to left; the placeholders stay.
const hebrew: FormatOptions = { translate: async (texts) => texts.map((t) => t.replace(/\p{L}+/gu, "שלום")) };

/** Outputs kept for the validators: per format, the files LibreOffice opens; every changed XML part. */
const saved: Record<Office, string[]> = { docx: [], pptx: [], xlsx: [] };
/** Outputs whose first text (body, first sheet) has words, so LibreOffice's text export shows a mark. */
const showsText = new Set<string>();
const changedParts: string[] = [];

function keep(name: string, variant: string, format: Office, bytes: Uint8Array, before: Uint8Array, shows: boolean): void {
  const dir = join(out, variant);
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  writeFileSync(path, bytes);
  saved[format].push(path);
  if (shows) showsText.add(path);
  const old = new Map(readZip(before).map((e) => [e.name, e.bytes]));
  for (const entry of readZip(bytes)) {
    if (!entry.name.endsWith(".xml") || Buffer.compare(entry.bytes, old.get(entry.name)!) === 0) continue;
    const part = join(dir, `${basename(name)}--${entry.name.replace(/\//g, "_")}`);
    writeFileSync(part, entry.bytes);
    changedParts.push(part);
  }
}

describe("real office documents", () => {
  it("has real documents of every office format", () => {
    expect(new Set(files.map((f) => documentFormat(f)))).toEqual(new Set(FORMATS));
  });

  it.each(files)("%s: unchanged, marked and right-to-left translations keep the document", async (name) => {
    const format = documentFormat(name) as Office;
    const input = new Uint8Array(readFileSync(join(REAL, name)));
    const before = readZip(input);

    const same = readZip((await translateDocument(format, input, identity)).bytes);
    expect(same.map((e) => e.name)).toEqual(before.map((e) => e.name));
    same.forEach((entry, k) => expect(Buffer.compare(entry.bytes, before[k].bytes), entry.name).toBe(0));

    const marking = markingOptions();
    const marked = (await translateDocument(format, input, marking)).bytes;
    expect(marking.calls.flat().length, "segments sent").toBeGreaterThan(0);
    const after = readZip(marked);
    expect(after.map((e) => e.name)).toEqual(before.map((e) => e.name));
    let markedUnits = 0;
    let shows = false;
    before.forEach((entry, k) => {
      const next = after[k].bytes;
      const blank = ZIP_BLANKERS[format]!(entry.name);
      if (!blank || !PARTS[format].test(entry.name)) {
        expect(Buffer.compare(next, entry.bytes), entry.name).toBe(0);
        return;
      }
      expect(blank(utf8(next)), entry.name).toBe(blank(utf8(entry.bytes)));
      const styles = before.find((e) => e.name === "word/styles.xml");
      const was = units(format, utf8(entry.bytes), styles && utf8(styles.bytes));
      const now = units(format, utf8(next), styles && utf8(styles.bytes));
      expect(now.length).toBe(was.length);
      was.forEach((unit, u) => {
        const where = `${entry.name} unit ${u}: ${unit.free.slice(0, 60)}`;
        expect(now[u].fixed, where).toEqual(unit.fixed);
        expect(unmark(now[u].free), where).toBe(unit.free);
        if (hasWords(format, unit.free)) {
          expect(now[u].free.replace(/«[^«»]*»/g, ""), `${where}: words outside the marks`).not.toMatch(/\p{L}/u);
          markedUnits++;
          if (/^(?:word\/document|xl\/sharedStrings|xl\/worksheets\/sheet1)\.xml$/.test(entry.name)) shows = true;
        }
      });
    });
    expect(markedUnits).toBeGreaterThan(0);
    keep(name, "marked", format, marked, input, shows);

    if (format !== "xlsx") {
      const rtl = (await translateDocument(format, input, hebrew)).bytes;
      const mark = format === "docx" ? "<w:bidi/>" : 'rtl="1"';
      expect(readZip(rtl).some((e) => PARTS[format].test(e.name) && utf8(e.bytes).includes(mark)), mark).toBe(true);
      // A document whose own properties break the schema's order (LibreOffice writes them so)
      // may keep that; the marks added must not break it anywhere else.
      const withoutMarks = (fault: string) => fault.replace(/ ?\bw:(?:rtl|bidi)\b/g, "");
      for (const entry of readZip(rtl)) {
        if (format !== "docx" || !PARTS.docx.test(entry.name)) continue;
        const had = new Set(propertyOrderFaults(utf8(before.find((e) => e.name === entry.name)!.bytes)).map(withoutMarks));
        expect(propertyOrderFaults(utf8(entry.bytes)).filter((f) => !had.has(withoutMarks(f))), entry.name).toEqual([]);
      }
      keep(name, "hebrew", format, rtl, input, shows);
    }
  });
});

describe("real office outputs read by the tools people use", () => {
  it(
    "xmllint finds every changed part well-formed",
    () => {
      expect(changedParts.length).toBeGreaterThan(0);
      // One xmllint reads all the parts, a few megabytes.
      const check = spawnSync("xmllint", ["--noout", ...changedParts], { encoding: "utf8", timeout: 60_000 });
      expect(check.error, "xmllint must be installed (scripts/install-deps.sh)").toBeUndefined();
      expect(check.status, check.stderr).toBe(0);
    },
    90_000,
  );

  it(
    "LibreOffice opens every output and shows the translated text",
    () => {
      // The marked and the Hebrew outputs share names: each goes in under its variant's name, so
      // one LibreOffice converts them all, to HTML, the one export Writer, Calc and Impress share.
      const inputs = join(out, "lo-in");
      const converted = join(out, "lo");
      mkdirSync(inputs);
      const paths = FORMATS.flatMap((format) => saved[format]);
      expect(paths.length).toBeGreaterThan(0);
      const staged = new Map(paths.map((path) => [path, join(inputs, `${basename(dirname(path))}.${basename(path)}`)]));
      for (const [path, copy] of staged) copyFileSync(path, copy);
      // A cold start and some twenty documents on two busy cores: minutes.
      const result = spawnSync(
        "soffice",
        [`-env:UserInstallation=file://${out}/lo-profile`, "--headless", "--convert-to", "html", "--outdir", converted, ...staged.values()],
        { encoding: "utf8", timeout: 420_000 },
      );
      expect(result.error, "LibreOffice must be installed (scripts/install-deps.sh)").toBeUndefined();
      expect(result.status, result.stderr).toBe(0);
      for (const [path, copy] of staged) {
        const html = join(converted, basename(copy).replace(/\.[a-z]+$/, ".html"));
        expect(existsSync(html), `${basename(copy)} was opened`).toBe(true);
        if (showsText.has(path)) expect(readFileSync(html, "utf8"), basename(copy)).toContain(copy.includes("/lo-in/hebrew.") ? "שלום" : "«");
      }
    },
    // Longer than LibreOffice may run, so a hang fails as LibreOffice's own timeout.
    480_000,
  );
});
