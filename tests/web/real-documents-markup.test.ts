// @vitest-environment jsdom
// Real books, XLIFF files and Markdown pages from Debian packages (tests/fixtures/documents/real,
// SOURCES names each) through their translators. A translation that changes nothing must give
// back the same document; one that marks every text must mark every translatable text and
// change nothing else. The outputs are read by parsers other than the translators' own and
// checked by the tools people use: epubcheck, xmllint and pandoc.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { afterAll, describe, expect, it } from "vitest";

import { documentFormat, translateDocument } from "../../web/documents/formats/registry";
import { markingOptions } from "../../web/documents/formats/test-support";
import { readZip } from "../../web/documents/formats/zip";

const REAL = join(__dirname, "../fixtures/documents/real");
const EPUBCHECK = "/usr/share/java/epubcheck.jar";
const out = mkdtempSync(join(tmpdir(), "parlowen-markup-"));
afterAll(() => rmSync(out, { recursive: true, force: true }));

const files = (...formats: string[]) => readdirSync(REAL).filter((name) => formats.includes(documentFormat(name) ?? ""));
const read = (name: string) => new Uint8Array(readFileSync(join(REAL, name)));
const utf8 = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
const unmark = (text: string) => text.replace(/[«»]/g, "");
const hasLetter = (text: string) => /\p{L}/u.test(text);

/** A translation that marks each text and makes it longer, as most translations from English are. */
const LONGER = " (translated)";
const longer = (t: string) => `«${t}${LONGER}»`;
const unlonger = (text: string) => unmark(text).replaceAll(LONGER, "");

async function translated(name: string, mark: boolean | ((t: string) => string)): Promise<Uint8Array> {
  const options = markingOptions(mark === false ? (t) => t : mark === true ? undefined : mark);
  return (await translateDocument(documentFormat(name)!, read(name), { ...options, target: "es" })).bytes;
}

type Markup = "application/xhtml+xml" | "application/xml" | "text/html";
const parse = (text: string, type: Markup): Document => new DOMParser().parseFromString(text, type);
const wellFormed = (doc: Document) => doc.getElementsByTagName("parsererror").length === 0;

/** Elements in document order as name and attributes: what must not move or change. */
function structure(doc: Document, ignore: (element: Element, attribute: string) => boolean): string[] {
  return [...doc.querySelectorAll("*")].map(
    (e) =>
      e.tagName +
      [...e.attributes]
        .filter((a) => !ignore(e, a.name))
        .map((a) => ` ${a.name}=${a.value}`)
        .join(""),
  );
}

function tool(command: string, args: string[], timeout: number): Promise<{ status: number | null; output: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { timeout });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.on("error", reject);
    child.on("close", (status) => resolve({ status, output }));
  });
}

describe("EPUB books", () => {
  // HTML's phrasing elements: they stand inside a line of text. Every other element in the body
  // (a paragraph, a heading, a division, a section) holds text of its own.
  const PHRASING = new Set(
    ("a abbr b bdi bdo br cite code data del dfn em i img ins kbd mark q rp rt ruby s samp small span " +
      "strong sub sup time u var wbr big font strike tt").split(" "),
  );
  const SKIPPED = new Set(["script", "style", "pre", "code", "head"]);
  /** An element's own text: its text and that of its inline elements, not of nested blocks or code. */
  const ownText = (element: Element): string =>
    [...element.childNodes]
      .map((node) => {
        if (node.nodeType === 3) return node.nodeValue ?? "";
        if (node.nodeType !== 1) return "";
        const name = (node as Element).localName;
        return !PHRASING.has(name) || SKIPPED.has(name) ? "" : ownText(node as Element);
      })
      .join("");
  /** The elements that hold text of their own, outside code and the head. */
  const holders = (doc: Document) =>
    [...doc.querySelectorAll("*")].filter((e) => {
      for (let a: Element | null = e; a; a = a.parentElement) if (SKIPPED.has(a.localName)) return false;
      return !PHRASING.has(e.localName);
    });
  const chapter = (name: string) => /\.(?:xhtml|html?)$/i.test(name);

  /** epubcheck's findings without their positions, which a translation of another length moves. */
  async function findings(path: string): Promise<Set<string>> {
    // A Java start and the check of a book of some hundred pages: a minute or two when busy.
    const { output } = await tool("java", ["-jar", EPUBCHECK, path], 180_000);
    expect(output, "epubcheck ran").toMatch(/EPUBCheck completed|Check finished/);
    const lines = output.split("\n").filter((l) => /^(?:FATAL|ERROR|WARNING)/.test(l));
    return new Set(lines.map((l) => l.replace(/^(\w+\([\w-]+\)): .*?\.epub(?:\/([^(:]*))?(?:\(-?\d+,-?\d+\))?:/, "$1 $2:")));
  }

  it.each(files("epub"))("%s comes back entry for entry when nothing is translated", async (name) => {
    const before = readZip(read(name));
    const after = readZip(await translated(name, false));
    expect(after.map((e) => e.name)).toEqual(["mimetype", ...before.map((e) => e.name).filter((n) => n !== "mimetype")]);
    for (const entry of before) {
      expect(Buffer.compare(after.find((e) => e.name === entry.name)!.bytes, entry.bytes), entry.name).toBe(0);
    }
  });

  it.each(files("epub"))(
    "%s: under a longer translation every block is marked, markup and code stay, and epubcheck finds nothing new",
    async (name) => {
      const output = await translated(name, longer);
      const before = new Map(readZip(read(name)).map((e) => [e.name, utf8(e.bytes)]));
      let blocks = 0;
      for (const entry of readZip(output)) {
        const source = before.get(entry.name)!;
        if (!chapter(entry.name)) {
          if (!/\.(?:opf|ncx)$/i.test(entry.name)) expect(utf8(entry.bytes), entry.name).toBe(source);
          continue;
        }
        // A chapter that was never well-formed is read as a browser would read it.
        const type: Markup = wellFormed(parse(source, "application/xhtml+xml")) ? "application/xhtml+xml" : "text/html";
        const [a, b] = [parse(source, type), parse(utf8(entry.bytes), type)];
        expect(structure(b, (e, attr) => e.localName === "html" && attr === "dir"), entry.name).toEqual(structure(a, () => false));
        // Each element holds the same text as before: nothing moved between elements.
        const texts = (d: Document) => [...d.querySelectorAll("*")].map((e) => unlonger(e.textContent!));
        expect(texts(b), entry.name).toEqual(texts(a));
        const [inBlocks, outBlocks] = [a, b].map(holders);
        inBlocks.forEach((block, k) => {
          if (!hasLetter(ownText(block))) return;
          blocks++;
          expect(ownText(outBlocks[k]), `${entry.name}: ${ownText(block).trim().slice(0, 60)}`).toMatch(/«[^]*»/);
          // Code inside a block is never touched.
          const code = (d: Element) => [...d.querySelectorAll("code, pre")].map((c) => c.outerHTML);
          expect(code(outBlocks[k])).toEqual(code(block));
        });
      }
      expect(blocks).toBeGreaterThan(0);
      const saved = join(out, name.replace(/\.epub$/, ".es.epub"));
      writeFileSync(saved, output);
      const [was, now] = await Promise.all([findings(join(REAL, name)), findings(saved)]);
      expect([...now].filter((f) => !was.has(f)), "findings the translation added").toEqual([]);
    },
    // Two epubchecks side by side, each with its own limit above, and the translation.
    240_000,
  );
});

describe("XLIFF files", () => {
  const units = (doc: Document) => [...doc.querySelectorAll("trans-unit, segment")];
  const child = (unit: Element, name: string) => [...unit.children].find((c) => c.localName === name);
  const codes = (element: Element | undefined) => [...(element?.querySelectorAll("*") ?? [])].map((c) => c.outerHTML);
  /** The file without what a translation writes: targets, their states and the target language. */
  const untouched = (doc: Document) => {
    doc.querySelectorAll("target").forEach((t) => t.remove());
    doc.querySelectorAll("segment").forEach((s) => s.removeAttribute("state"));
    doc.querySelectorAll("file").forEach((f) => f.removeAttribute("target-language"));
    doc.documentElement.removeAttribute("trgLang");
    return doc.documentElement.outerHTML.replace(/>\s+</g, "><");
  };
  const outputs: string[] = [];

  it.each(files("xlf", "xliff").flatMap((name) => [[name, false] as const, [name, true] as const]))(
    "%s (marked: %s): targets hold the source's text and codes, nothing else changes",
    async (name, mark) => {
      const text = utf8(await translated(name, mark));
      const saved = join(out, `${mark ? "marked" : "same"}.${name}`);
      writeFileSync(saved, text);
      outputs.push(saved);
      const [a, b] = [parse(utf8(read(name)), "application/xml"), parse(text, "application/xml")];
      expect(wellFormed(b)).toBe(true);
      const [before, after] = [units(a), units(b)];
      expect(after.length).toBe(before.length);
      before.forEach((unit, k) => {
        const source = child(unit, "source")!;
        const target = child(after[k], "target");
        const state = child(unit, "target")?.getAttribute("state") ?? unit.getAttribute("state");
        if (state === "final" || state === "signed-off") {
          expect(target?.outerHTML).toBe(child(unit, "target")?.outerHTML);
          return;
        }
        expect(target, unit.getAttribute("id") ?? "").toBeDefined();
        expect(codes(target)).toEqual(codes(source));
        if (mark && hasLetter(source.textContent!)) expect(target!.textContent).toMatch(/^\s*«[^]*»\s*$/);
        expect(unmark(target!.textContent!)).toBe(source.textContent);
      });
      const language = b.querySelector("file")?.getAttribute("target-language") ?? b.documentElement.getAttribute("trgLang");
      expect(language).toBe("es");
      expect(untouched(b)).toBe(untouched(a));
    },
  );

  it(
    "xmllint finds every output well-formed",
    () => {
      expect(outputs.length).toBeGreaterThan(0);
      // One xmllint reads the few files.
      const check = spawnSync("xmllint", ["--noout", ...outputs], { encoding: "utf8", timeout: 20_000 });
      expect(check.error).toBeUndefined();
      expect(check.status, check.stderr).toBe(0);
    },
    30_000,
  );
});

describe("Markdown pages", () => {
  type Node = { t?: string; c?: unknown } | unknown[];
  interface Paragraph {
    text: string;
    /** In a block quote, where a line without the quote marker may still run on the paragraph. */
    quoted: boolean;
  }
  /** pandoc's reading of a page: what must stay (targets, code, raw HTML) and the text of each paragraph. */
  function reading(markdown: string): { kept: string[]; paragraphs: Paragraph[] } {
    const run = spawnSync("pandoc", ["-f", "gfm", "-t", "json"], { input: markdown, encoding: "utf8", timeout: 20_000 });
    expect(run.error).toBeUndefined();
    expect(run.status, run.stderr).toBe(0);
    const kept: string[] = [];
    const paragraphs: Paragraph[] = [];
    const words = (node: unknown): string => {
      if (Array.isArray(node)) return node.map(words).join("");
      const n = node as { t?: string; c?: unknown };
      if (n?.t === "Str") return n.c as string;
      if (n?.t === "Space" || n?.t === "SoftBreak") return " ";
      if (n?.t === "LineBreak") return "\n";
      if (n?.t === "Code" || n?.t === "RawInline") return "";
      return n?.c !== undefined && typeof n.c === "object" ? words(n.c) : "";
    };
    const walk = (node: Node, quoted: boolean) => {
      if (Array.isArray(node)) return node.forEach((n) => walk(n as Node, quoted));
      if (!node || typeof node !== "object") return;
      const { t, c } = node as { t?: string; c?: unknown };
      if (t === "Link" || t === "Image") kept.push(`${t} ${JSON.stringify((c as unknown[])[2])}`);
      if (t === "Code" || t === "CodeBlock" || t === "RawInline" || t === "RawBlock") kept.push(`${t} ${JSON.stringify(c)}`);
      if (t === "Para" || t === "Plain" || t === "Header") paragraphs.push({ text: words(t === "Header" ? (c as unknown[])[2] : c), quoted });
      if (c !== undefined && typeof c === "object") walk(c as Node, quoted || t === "BlockQuote");
    };
    walk((JSON.parse(run.stdout) as { blocks: Node }).blocks, false);
    return { kept, paragraphs };
  }

  it.each(files("md"))("%s: the same page back, every paragraph marked as one text, targets, code and comments kept", async (name) => {
    const source = utf8(read(name));
    expect(utf8(await translated(name, false))).toBe(source);
    const marked = utf8(await translated(name, true));
    const [a, b] = [reading(source), reading(marked)];
    expect(b.kept).toEqual(a.kept);
    expect(a.kept.some((k) => k.startsWith("Link"))).toBe(true);
    // The same paragraphs with the same words, however the lines were wrapped again.
    expect(b.paragraphs.map((p) => unmark(p.text))).toEqual(a.paragraphs.map((p) => p.text));
    b.paragraphs.forEach(({ text, quoted }, k) => {
      const source = a.paragraphs[k].text;
      if (!hasLetter(source)) return;
      expect(text, source).toContain("«");
      // A paragraph is one text from its first word to its last; a line break parts two.
      if (!quoted) for (const line of text.split("\n")) if (hasLetter(line)) expect(line, source).toMatch(/^[^«»\p{L}]*«[^«»]*»[^«»\p{L}]*$/u);
    });
  });
});
