import { describe, expect, it } from "vitest";

import { translateDocx } from "./office";
import { markingOptions } from "./test-support";
import { archive, entryText } from "./zip-fixture";

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const document = (body: string) => `<w:document ${W}><w:body>${body}</w:body></w:document>`;

async function translated(body: string): Promise<string> {
  const input = archive({ "word/document.xml": document(body) });
  return entryText(await translateDocx(input, markingOptions((t) => t.toUpperCase())), "word/document.xml");
}

describe("hostile Word documents", () => {
  const DEPTH = 100_000;

  // Each level holds a run of its own before the next level, so every level's text is read.
  // The bound is an outer one for a loaded machine: this reads in seconds.
  it.each(["w:hyperlink", "w:smartTag"])("translates a paragraph of %s elements nested a hundred thousand deep", { timeout: 120_000 }, async (name) => {
    const nested = (word: (k: number) => string, preserve: string) =>
      `<w:p>${Array.from({ length: DEPTH }, (_, k) => `<${name}><w:r><w:t${preserve}>${word(k)} </w:t></w:r>`).join("")}${`</${name}>`.repeat(DEPTH)}</w:p>`;
    const out = await translated(nested((k) => `level${k}`, ""));
    expect(out).toBe(document(nested((k) => `LEVEL${k}`, ' xml:space="preserve"')));
  });
});
