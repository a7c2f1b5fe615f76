// Words stay on their line. Every Word document and presentation of the real corpus
// (tests/fixtures/documents/real, with their sources in its SOURCES file) is translated by an
// engine that reverses the words of each text it gets and keeps every placeholder in place, as
// a rule-based engine moves words around format blocks. Whatever the translator sends across a
// line break, a tab or a page break comes back on the wrong side of it; so each line of the
// output must hold exactly the words of its source line.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { describe, expect, it } from "vitest";

import { documentFormat, translateDocument } from "../../web/documents/formats/registry";
import { reversingOptions } from "../../web/documents/formats/reversing-engine.fixture";
import { type XmlElement, descendants, isElement, parseXml, textOf } from "../../web/documents/formats/xml-tree";
import { readZip } from "../../web/documents/formats/zip";
import { utf8 } from "../e2e/document-blanking.mjs";

const REAL = join(__dirname, "../fixtures/documents/real");
const files = readdirSync(REAL).filter((name) => ["docx", "pptx"].includes(documentFormat(name) ?? ""));

const PARTS = /^(?:word\/(?:document|header\d*|footer\d*|footnotes|endnotes)|ppt\/(?:slides\/slide\d+|notesSlides\/notesSlide\d+))\.xml$/;

interface Line {
  text: string;
  /** What ends the line: a line break that a sentence may run over, or any other separator. */
  end: "break" | "separator" | "paragraph";
}

const BREAK_ELEMENTS = new Set(["w:cr", "a:br"]);
const SEPARATOR_ELEMENTS = new Set(["w:tab", "w:ptab"]);
// Text the reader does not see, and elements whose text belongs to other paragraphs.
const UNSEEN = new Set(["w:p", "a:p", "w:del", "w:moveFrom", "w:instrText", "w:delText"]);

/** The lines of a paragraph as a reader sees them, nested paragraphs left out. */
function linesOf(paragraph: XmlElement): Line[] {
  const lines: Line[] = [{ text: "", end: "paragraph" }];
  const end = (kind: Line["end"]) => {
    lines[lines.length - 1].end = kind;
    lines.push({ text: "", end: "paragraph" });
  };
  const walk = (element: XmlElement): void => {
    for (const child of element.children) {
      if (!isElement(child) || UNSEEN.has(child.name)) continue;
      if (child.name === "w:t" || child.name === "a:t") {
        const parts = textOf(child).split(/([\t\n\v\f])/);
        parts.forEach((part, k) => {
          if (k % 2 === 0) lines[lines.length - 1].text += part;
          else end(part === "\t" || part === "\f" ? "separator" : "break");
        });
      } else if (child.name === "w:br") {
        const type = child.attributes["w:type"];
        end(type === "page" || type === "column" ? "separator" : "break");
      } else if (BREAK_ELEMENTS.has(child.name)) end("break");
      else if (SEPARATOR_ELEMENTS.has(child.name)) end("separator");
      else walk(child);
    }
  };
  walk(paragraph);
  return lines;
}

/**
 * The lines compared together: one sentence may run over a line break when its first line ends
 * without an end mark and the next begins with a lower-case letter, and may then move whole.
 */
function lineGroups(lines: readonly Line[]): number[][] {
  const groups: number[][] = [];
  lines.forEach((line, k) => {
    const before = lines[k - 1];
    const runsOver =
      before?.end === "break" && !/[.!?…:;。！？]["'”’»)\]]*$/u.test(before.text.trim()) && /^\p{Ll}/u.test(line.text.trim());
    if (runsOver) groups[groups.length - 1].push(k);
    else groups.push([k]);
  });
  return groups;
}

/**
 * The letters and digits of a text in order of code point: the same for two texts of the same
 * words, however the engine spaced them, and different once a word has left.
 */
const letters = (text: string): string => [...(text.toLowerCase().match(/[\p{L}\p{N}]/gu) ?? [])].sort().join("");

const paragraphsOf = (xml: string): XmlElement[] => descendants(parseXml(xml), (e) => e.name === "w:p" || e.name === "a:p");

/** Each group of lines whose words differ between source and translation, as "source → translation". */
function movedWords(source: string, translated: string): string[] {
  const was = paragraphsOf(source);
  const now = paragraphsOf(translated);
  expect(now.length).toBe(was.length);
  return was.flatMap((paragraph, p) => {
    const before = linesOf(paragraph);
    const after = linesOf(now[p]);
    expect(after.length).toBe(before.length);
    return lineGroups(before).flatMap((group) => {
      const wasText = group.map((k) => before[k].text);
      const nowText = group.map((k) => after[k].text);
      return letters(wasText.join("")) === letters(nowText.join(""))
        ? []
        : [`${wasText.join(" ⏎ ")} → ${nowText.join(" ⏎ ")}`];
    });
  });
}

describe("real office documents through an engine that reorders words", () => {
  it("has the letters, the fax, the CV and the presentation LibreOffice makes from its templates", () => {
    for (const name of ["Modern_business_letter_serif.docx", "CV.docx", "bus-classic_f.docx", "debian-presentation.pptx"]) {
      expect(files).toContain(`libreoffice-${name}`);
    }
  });

  it.each(files)("%s: every line keeps its own words", async (name) => {
    const format = documentFormat(name)!;
    const input = new Uint8Array(readFileSync(join(REAL, name)));
    const output = readZip((await translateDocument(format, input, reversingOptions)).bytes);
    const before = new Map(readZip(input).map((e) => [e.name, e.bytes]));
    let lines = 0;
    const moved: string[] = [];
    for (const entry of output) {
      if (!PARTS.test(entry.name)) continue;
      const source = utf8(before.get(entry.name)!);
      lines += paragraphsOf(source).reduce((n, p) => n + linesOf(p).length, 0);
      moved.push(...movedWords(source, utf8(entry.bytes)).map((m) => `${entry.name}: ${m}`));
    }
    expect(lines).toBeGreaterThan(0);
    expect(moved).toEqual([]);
    // An outer bound: the largest document takes seconds alone, many times that beside the
    // whole suite on two busy cores.
  }, 180_000);
});
