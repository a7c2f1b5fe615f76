// The Documents tab's longest task on the page's thread, over a DOCX, an EPUB and a text file
// at 1×, 10× and 100× (each copy the same text again, so the engine's work stays that of one
// copy while reading, the language pass and writing grow with the size). Each size runs twice
// in one round, alternating: the document read and written in a worker, and on the page's
// thread as it was before workers. The longest task is the event loop's longest delay; beside
// it stands the longest delay of the same loop left idle for as long as the worker's run, which
// is what a busy machine alone costs it.
// Then the page's cost of one job save late in a run of 60,000 parts: the whole parts map
// (what each save sent before) against the parts finished since the last save.
// `--smallest` runs the 1× size alone.
//
// Run by hand: npx esbuild bench/documents-tasks.ts --bundle --platform=node --format=esm --packages=external \
//   --outfile=build/bench/documents-tasks.mjs --log-level=warning && node build/bench/documents-tasks.mjs

import { readFileSync, rmSync } from "node:fs";
import { resolve } from "node:path";
import { monitorEventLoopDelay } from "node:perf_hooks";
import { Worker as NodeWorker } from "node:worker_threads";
import { build } from "esbuild";
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import type { EngineAdapter } from "../web/pipeline/index";

import { dom } from "./page-dom";

// Run from the repository, as every bench is.
const ROOT = process.cwd();
// Bundled per run beside the repository's modules, so that it finds their packages.
const WORKER_FILE = resolve(ROOT, `build/bench/document-worker-node-${process.pid}.mjs`);
process.on("exit", () => rmSync(WORKER_FILE, { force: true }));
await build({
  entryPoints: [resolve(ROOT, "bench/document-worker-node.ts")],
  bundle: true,
  platform: "node",
  format: "esm",
  packages: "external",
  outfile: WORKER_FILE,
  logLevel: "warning",
});

const { DOCUMENTS_VIEW } = await import("../web/documents/template");
const { createDocumentsTab } = await import("../web/documents/documents-tab.view");
const { JobParts, jobStateJson } = await import("../web/documents/documents-job");

/** A web worker over a Node worker thread running the pages' document worker. */
class ThreadWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  private readonly thread = new NodeWorker(WORKER_FILE);
  constructor() {
    this.thread.on("message", (data) => this.onmessage?.({ data }));
  }
  postMessage(message: unknown, transfer: ArrayBuffer[] = []) {
    this.thread.postMessage(message, transfer);
  }
  terminate() {
    void this.thread.terminate();
  }
}

const FIXTURES = resolve(ROOT, "tests/fixtures/documents/real");
const GPL = readFileSync("/usr/share/common-licenses/GPL-3", "utf8");

/** The archive with `repeat` applied to each entry `wanted` selects, entries in their order. */
function rewriteArchive(bytes: Uint8Array, wanted: RegExp, repeat: (xml: string) => string): Uint8Array {
  const entries = unzipSync(bytes);
  const out: Zippable = {};
  for (const [name, data] of Object.entries(entries)) {
    out[name] = wanted.test(name) ? strToU8(repeat(strFromU8(data))) : [data, { level: name === "mimetype" ? 0 : 6 }];
  }
  return zipSync(out);
}

/** The text between `open` (to the end of its tag) and `close`, n times over. */
const repeatBetween = (xml: string, open: RegExp, close: string, n: number): string => {
  const start = xml.search(open);
  const end = xml.lastIndexOf(close);
  if (start < 0 || end < 0) return xml;
  const from = xml.indexOf(">", start) + 1;
  return xml.slice(0, from) + xml.slice(from, end).repeat(n) + xml.slice(end);
};

const DOCUMENTS: ReadonlyArray<readonly [string, string, (n: number) => Uint8Array]> = [
  [
    "table-complex.docx",
    "docx",
    (n) => rewriteArchive(readFileSync(resolve(FIXTURES, "table-complex.docx")), /^word\/document\.xml$/, (xml) => repeatBetween(xml, /<w:body>/, "<w:sectPr", n)),
  ],
  [
    "live-manual.en.epub",
    "epub",
    (n) => rewriteArchive(readFileSync(resolve(FIXTURES, "live-manual.en.epub")), /\.xhtml$/, (xml) => repeatBetween(xml, /<body[\s>]/, "</body>", n)),
  ],
  ["GPL-3.txt", "txt", (n) => strToU8(Array(n).fill(GPL).join("\n\n"))],
];

const instant: EngineAdapter = { id: "instant", where: "device", translate: async (text) => text.toUpperCase() };
const host = async () => null;

interface Figures {
  longestMs: number;
  wallMs: number;
}

/** The longest delay of the idle event loop over `ms`. */
async function idle(ms: number): Promise<number> {
  const delay = monitorEventLoopDelay({ resolution: 2 });
  delay.enable();
  await new Promise((done) => setTimeout(done, ms));
  delay.disable();
  return delay.max / 1e6;
}

async function run(name: string, bytes: Uint8Array, side: "worker" | "page"): Promise<Figures> {
  (globalThis as Record<string, unknown>).Worker = side === "worker" ? ThreadWorker : undefined;
  document.body.innerHTML = DOCUMENTS_VIEW;
  const tab = createDocumentsTab({ engine: instant, tier: () => "best" } as never, document, host as never);
  tab.accept!(new File([bytes], name) as never);
  const status = document.getElementById("docs-status")!;
  const error = document.getElementById("docs-error")!;
  const ended = new Promise<void>((done) => {
    new dom.window.MutationObserver(() => {
      if (status.textContent === "Done." || error.textContent) done();
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const delay = monitorEventLoopDelay({ resolution: 2 });
  delay.enable();
  const start = performance.now();
  (document.getElementById("docs-run") as HTMLButtonElement).click();
  await ended;
  const wallMs = performance.now() - start;
  delay.disable();
  tab.dispose();
  if (error.textContent) throw new Error(`${name}: ${error.textContent}`);
  return { longestMs: delay.max / 1e6, wallMs };
}

const smallest = process.argv.includes("--smallest");
const sizes = smallest ? [1] : [1, 10, 100];
// What a window does once (loading the pipeline, compiling its patterns) is left out of the rounds.
for (const [file, , make] of DOCUMENTS) for (const side of ["worker", "page"] as const) await run(file, make(1), side);
console.log("document              size    MB   longest task: worker  page  (page/worker)  idle   run: worker  page");
for (const [file, format, make] of DOCUMENTS) {
  for (const n of sizes) {
    const bytes = make(n);
    const name = file.replace(/\.[a-z]+$/, `-${n}.${format}`);
    // The sides alternate within the round; the first of each pair also warms what both share.
    const worker = await run(name, bytes.slice(), "worker");
    const page = await run(name, bytes.slice(), "page");
    const still = await idle(worker.wallMs);
    console.log(
      `${file.padEnd(20)} ${String(n).padStart(4)}× ${(bytes.length / 1e6).toFixed(1).padStart(5)}` +
        `   ${worker.longestMs.toFixed(0).padStart(17)} ms ${page.longestMs.toFixed(0).padStart(5)} ms  (${(page.longestMs / worker.longestMs).toFixed(1)})` +
        ` ${still.toFixed(0).padStart(5)} ms` +
        `   ${(worker.wallMs / 1000).toFixed(1).padStart(9)} s ${(page.wallMs / 1000).toFixed(1).padStart(5)} s`,
    );
  }
}

// One save of a run's parts map as the page sends it: the command's JSON and the bridge's
// message around it.
const PARTS = smallest ? 600 : 60_000;
const parts = JobParts.fresh();
for (let i = 0; i < PARTS; i++) parts.add(`${i} ${GPL.slice((i * 97) % 30000, ((i * 97) % 30000) + 160)}`, `${i} ${GPL.slice((i * 89) % 30000, ((i * 89) % 30000) + 180)}`.toUpperCase());
parts.takeSave();
const message = (json: string) => JSON.stringify({ command: "job_save", args: { key: "book.epub|1|spa_Latn", json } }).length;
let wholeMs = Infinity;
let addedMs = Infinity;
for (let round = 0; round < 5; round++) {
  let at = performance.now();
  message(jobStateJson(parts.map));
  wholeMs = Math.min(wholeMs, performance.now() - at);
  for (let k = 0; k < 25; k++) parts.add(`round ${round} part ${k} ${GPL.slice(k * 50, k * 50 + 160)}`, "X");
  at = performance.now();
  message(parts.takeSave()!.json);
  addedMs = Math.min(addedMs, performance.now() - at);
}
console.log(
  `one save at ${PARTS} parts (${(jobStateJson(parts.map).length / 1e6).toFixed(1)} MB): whole map ${wholeMs.toFixed(1)} ms, ` +
    `parts since the last save ${addedMs.toFixed(2)} ms (whole/since ${(wholeMs / addedMs).toFixed(0)})`,
);
process.exit(0);
