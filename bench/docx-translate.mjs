// Translates generated Word documents of 1,000 and 10,000 paragraphs (100 and 1,000 with
// --smallest) with an instant translator and prints each time and their ratio; linear work
// gives a ratio near 10.
// Run by hand: node bench/docx-translate.mjs [--smallest]
import { build } from "esbuild";
import { strToU8, zipSync } from "fflate";

const bundle = await build({
  stdin: { contents: 'export { translateDocx } from "./web/documents/formats/office";', resolveDir: process.cwd(), loader: "ts" },
  bundle: true,
  write: false,
  platform: "node",
  format: "esm",
});
const { translateDocx } = await import("data:text/javascript;base64," + Buffer.from(bundle.outputFiles[0].text).toString("base64"));

function docx(paragraphs) {
  const body = Array.from(
    { length: paragraphs },
    (_, i) =>
      `<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:t xml:space="preserve">Paragraph ${i} tells </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>how the team</w:t></w:r><w:r><w:t xml:space="preserve"> worked in week ${i % 52} &amp; what it learned.</w:t></w:r></w:p>`,
  ).join("");
  return zipSync({
    "[Content_Types].xml": strToU8("<Types/>"),
    "word/document.xml": strToU8(`<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`),
  });
}

const instant = { translate: async (texts) => texts.map((t) => t.toUpperCase()) };

async function time(paragraphs) {
  const input = docx(paragraphs);
  await translateDocx(input, instant); // warm-up
  const start = performance.now();
  await translateDocx(input, instant);
  return performance.now() - start;
}

const base = process.argv.includes("--smallest") ? 100 : 1000;
const small = await time(base);
const large = await time(base * 10);
console.log(`${base.toLocaleString("en")} paragraphs: ${small.toFixed(0)} ms`);
console.log(`${(base * 10).toLocaleString("en")} paragraphs: ${large.toFixed(0)} ms`);
console.log(`ratio: ${(large / small).toFixed(2)} (linear is 10, the goal is under 11)`);
