// Every text the document translators read from the real corpus (files nobody on the project
// wrote, listed in tests/fixtures/documents/real/SOURCES) goes through the pipeline with an
// engine that copies its input: a draft that is the source itself holds no loop, no overrun and
// no stray clause, so no repair may cut a letter or a number of it, nor warn that it looped.

import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { describe, expect, it } from "vitest";

import { documentFormat, translateDocument } from "../../web/documents/formats/registry";
import { detectLanguage, translate } from "../../web/pipeline/index";
import { identityEngine } from "./published-pairs";

const REAL = join(__dirname, "../fixtures/documents/real");
const files = readdirSync(REAL).filter((name) => documentFormat(name) !== undefined);

/** Letters and numbers only, composed and lower-cased: what a cut would change. */
const content = (text: string): string =>
  (text.normalize("NFC").toLowerCase().match(/[\p{L}\p{M}\p{N}]/gu) ?? []).join("");

/** The distinct texts a document's translator sends for translation. */
async function textsOf(name: string): Promise<string[]> {
  const seen = new Set<string>();
  await translateDocument(documentFormat(name)!, new Uint8Array(readFileSync(join(REAL, name))), {
    translate: async (texts) => {
      for (const t of texts) seen.add(t);
      return texts;
    },
  });
  return [...seen];
}

describe("real documents through an engine that copies", () => {
  it.each(files)("%s: every text comes back whole, without a looping warning", async (name) => {
    const texts = await textsOf(name);
    expect(texts.length).toBeGreaterThan(0);
    const cut: string[] = [];
    for (const text of texts) {
      const source = detectLanguage(text) ?? "eng_Latn";
      const target = source === "eng_Latn" ? "spa_Latn" : "eng_Latn";
      const result = await translate(text, { source, target, engine: identityEngine() });
      const looped = result.warnings?.some((w) => w.includes("looped"));
      if (content(result.text) !== content(text) || looped) cut.push(`${text} → ${result.text}`);
    }
    expect(cut).toEqual([]);
  }, 120_000);
});
