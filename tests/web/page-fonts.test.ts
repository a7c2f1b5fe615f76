// Every character the pages can show has a font on this machine: the pages' own texts and
// icons and every name of the language table. A character no font has is drawn as an empty
// box, so a font missing from scripts/install-deps.sh fails here rather than on a screen.

import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { LANGUAGES } from "../../web/pipeline/index";

const WEB = join(import.meta.dirname, "../../web");

// Characters that take no glyph of their own: joiners and variation selectors.
const INVISIBLE = /[\u200c\u200d\u200e\u200f\ufe00-\ufe0f]/u;

function pageSources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return pageSources(path);
    return /\.(ts|html)$/.test(entry.name) && !/\.(test|fixture)\.ts$/.test(entry.name) ? [path] : [];
  });
}

/** Where each character above ASCII occurs first, as "file" or "language code". */
function charactersShown(): Map<string, string> {
  const found = new Map<string, string>();
  const add = (text: string, where: string) => {
    for (const character of text) {
      if (character.codePointAt(0)! > 0x7e && !INVISIBLE.test(character) && !found.has(character)) found.set(character, where);
    }
  };
  for (const language of LANGUAGES) add(language.nameEn + language.nameNative, language.flores);
  for (const path of pageSources(WEB)) add(readFileSync(path, "utf8"), relative(WEB, path));
  return found;
}

/** Every code point some font fontconfig finds has, from each font's charset ("20-7e a0 …"). */
function fontCoverage(): (codePoint: number) => boolean {
  const ranges: [number, number][] = [];
  const listing = execFileSync("fc-list", ["--format", "%{charset}\\n"], { encoding: "utf8", maxBuffer: 64 << 20 });
  for (const token of listing.split(/\s+/)) {
    const match = /^([0-9a-f]+)(?:-([0-9a-f]+))?$/.exec(token);
    if (match) ranges.push([parseInt(match[1], 16), parseInt(match[2] ?? match[1], 16)]);
  }
  return (codePoint) => ranges.some(([first, last]) => first <= codePoint && codePoint <= last);
}

describe("fonts for the pages", () => {
  it("covers every character of the pages' texts and of the language table", () => {
    const covered = fontCoverage();
    const missing = [...charactersShown()]
      .filter(([character]) => !covered(character.codePointAt(0)!))
      .map(([character, where]) => `${character} U+${character.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0")} (${where})`);
    expect(missing).toEqual([]);
  });
});
