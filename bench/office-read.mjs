// Reads and rewrites real Word documents, presentations and workbooks from the corpus, their
// bodies repeated to 1, 10 and 100 times about 1 MB of XML, with an instant translator, and
// prints for each the time and the peak memory beside those of the office reader that matched
// text elements by pattern before parts were parsed (taken from git history, its part limit
// lifted so it takes the large sizes). Every run is a process of its own, so its peak memory
// is its own; the two readers alternate, the first of each round changing every round.
//
// Run by hand: node bench/office-read.mjs            (3 rounds at 1× and 10×, 2 at 100×)
//              node bench/office-read.mjs --smallest (one round at 1×: that the bench works)
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = fileURLToPath(new URL("..", import.meta.url));
const OUT = join(ROOT, "build/bench/office-read");
// The last commit whose office reader found text elements by pattern.
const EARLIER = "b27da009220763272404fb90ff1d33f8f5d74992^";
const REAL = join(ROOT, "tests/fixtures/documents/real");

if (process.argv[2] === "--child") {
  await child(process.argv[3], process.argv[4]);
  process.exit(0);
}

const smallest = process.argv.includes("--smallest");
const { build } = await import("esbuild");
const { strFromU8, strToU8, unzipSync, zipSync } = await import("fflate");

mkdirSync(OUT, { recursive: true });
const earlierDir = join(OUT, "earlier");
rmSync(earlierDir, { recursive: true, force: true });
mkdirSync(earlierDir, { recursive: true });
execFileSync("sh", ["-c", `git -C "${ROOT}" archive "${EARLIER}" web/documents/formats | tar -x -C "${earlierDir}"`]);
// Its 64 MB part limit would refuse the largest sizes before reading them.
const earlierZip = join(earlierDir, "web/documents/formats/zip.ts");
writeFileSync(earlierZip, readFileSync(earlierZip, "utf8").replace(/ZIP_MAX_TEXT_BYTES = [^;]+;/, "ZIP_MAX_TEXT_BYTES = 2 ** 31;"));

const SIDES = { earlier: earlierDir, current: ROOT };
for (const [side, dir] of Object.entries(SIDES)) {
  await build({
    stdin: { contents: 'export * from "./web/documents/formats/office";', resolveDir: dir, loader: "ts" },
    bundle: true,
    outfile: join(OUT, `${side}.mjs`),
    platform: "node",
    format: "esm",
    logLevel: "warning",
  });
}

// Each format's parts, what of each part is repeated (between the end of the first `from` and
// the start of the last `to`), and how often at 1× to make about 1 MB of XML.
const FORMATS = {
  docx: { file: "Lib3MF-1.docx", parts: /^word\/document\.xml$/, from: "<w:body>", to: "<w:sectPr", base: 1 },
  pptx: { file: "example.pptx", parts: /^ppt\/slides\/slide\d+\.xml$/, from: "</p:grpSpPr>", to: "</p:spTree>", base: 64 },
  xlsx: { file: "deaths.xlsx", parts: /^xl\/(?:sharedStrings|worksheets\/sheet\d+)\.xml$/, from: /<sst[^>]*>|<sheetData>/, to: /<\/sst>|<\/sheetData>/, base: 86 },
};

function lastMatch(text, pattern) {
  if (typeof pattern === "string") return [text.lastIndexOf(pattern), pattern.length];
  const all = [...text.matchAll(new RegExp(pattern, "g"))];
  const last = all.at(-1);
  return last ? [last.index, last[0].length] : [-1, 0];
}
function firstEnd(text, pattern) {
  if (typeof pattern === "string") return text.indexOf(pattern) + pattern.length;
  const m = pattern.exec(text);
  return m.index + m[0].length;
}

/** The format's corpus file with its parts' bodies repeated `times` times, and its XML bytes. */
function input(format, times) {
  const shape = FORMATS[format];
  const files = unzipSync(readFileSync(join(REAL, shape.file)));
  let xml = 0;
  for (const name of Object.keys(files)) {
    if (!shape.parts.test(name)) continue;
    const text = strFromU8(files[name]);
    const a = firstEnd(text, shape.from);
    const [b] = lastMatch(text, shape.to);
    if (a <= 0 || b < a) continue;
    files[name] = strToU8(text.slice(0, a) + text.slice(a, b).repeat(times * shape.base) + text.slice(b));
    xml += files[name].length;
  }
  return { bytes: zipSync(files), xml };
}

function runChild(side, file) {
  const run = spawnSync(process.execPath, ["--expose-gc", fileURLToPath(import.meta.url), "--child", side, file], { encoding: "utf8", maxBuffer: 1 << 20 });
  if (run.status !== 0) throw new Error(`${side} failed on ${file}: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const MB = 1024 * 1024;
const sizes = smallest ? [1] : [1, 10, 100];
console.log("format size  XML MB | earlier ms  peak MB | current ms  peak MB | time ratio  peak ratio | current peak per MB of XML");
for (const format of Object.keys(FORMATS)) {
  for (const times of sizes) {
    const { bytes, xml } = input(format, times);
    const file = join(OUT, `${format}-${times}.bin`);
    writeFileSync(file, bytes);
    const rounds = smallest ? 1 : times === 100 ? 2 : 3;
    const results = { earlier: [], current: [] };
    for (let r = 0; r < rounds; r++) {
      const order = r % 2 === 0 ? ["earlier", "current"] : ["current", "earlier"];
      for (const side of order) results[side].push(runChild(side, file));
    }
    rmSync(file);
    const ms = (side) => median(results[side].map((x) => x.ms));
    const peak = (side) => median(results[side].map((x) => x.peak)) / MB;
    // Ratios per round, so both sides of a ratio ran under the same load.
    const timeRatio = median(results.current.map((x, k) => x.ms / results.earlier[k].ms));
    const peakRatio = median(results.current.map((x, k) => x.peak / results.earlier[k].peak));
    console.log(
      `${format} ${String(times).padStart(4)}× ${(xml / MB).toFixed(1).padStart(7)} | ${ms("earlier").toFixed(0).padStart(10)} ${peak("earlier").toFixed(0).padStart(8)} | ${ms("current").toFixed(0).padStart(10)} ${peak("current").toFixed(0).padStart(8)} | ${timeRatio.toFixed(2).padStart(10)} ${peakRatio.toFixed(2).padStart(11)} | ${(peak("current") / (xml / MB)).toFixed(1)}`,
    );
  }
}

/** One translation of `file` by one side's reader: its time and how far memory rose over it. */
async function child(side, file) {
  const office = await import(join(OUT, `${side}.mjs`));
  const translate = { docx: office.translateDocx, pptx: office.translatePptx, xlsx: office.translateXlsx }[file.match(/(docx|pptx|xlsx)-\d+\.bin$/)[1]];
  const bytes = new Uint8Array(readFileSync(file));
  const instant = { translate: async (texts) => texts.map((t) => t.toUpperCase()) };
  globalThis.gc();
  const before = process.memoryUsage().rss;
  const start = performance.now();
  const out = await translate(bytes, instant);
  const ms = performance.now() - start;
  if (out.length === 0) throw new Error("no output");
  const peak = process.resourceUsage().maxRSS * 1024 - before;
  process.stdout.write(JSON.stringify({ ms, peak }));
}
