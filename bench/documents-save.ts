// The Documents tab's whole run, page and pipeline, over a text file of 1, 10 and 100 copies
// of the GPL (every line numbered, since a text file's parts are its lines and a repeated part
// is translated once) with an engine that answers at once and a host that only counts what
// the job commands are sent. Prints, per size, the parts, the time, the saves and the bytes
// saved, then the ratios 100×/10× (linear is 10). `--smallest` runs the 1× size alone.
//
// Run by hand: npx esbuild bench/documents-save.ts --bundle --platform=node --format=esm --packages=external \
//   --outfile=build/bench/documents-save.mjs --log-level=warning && node build/bench/documents-save.mjs

import { readFileSync } from "node:fs";
import type { EngineAdapter } from "../web/pipeline/index";

import { dom } from "./page-dom";

const GPL = readFileSync("/usr/share/common-licenses/GPL-3", "utf8");

// Imported once the page's globals stand, as in the window.
const { DOCUMENTS_VIEW } = await import("../web/documents/template");
const { createDocumentsTab } = await import("../web/documents/documents-tab.view");

const instant: EngineAdapter = { id: "instant", where: "device", translate: async (text) => text.toUpperCase() };

function copies(n: number): string {
  const out: string[] = [];
  for (let copy = 1; copy <= n; copy++) {
    out.push(GPL.split("\n").map((line, i) => (line.trim() ? `${copy}.${i} ${line}` : line)).join("\n"));
  }
  return out.join("\n\n");
}

interface Figures {
  parts: number;
  ms: number;
  saves: number;
  bytes: number;
}

async function run(n: number): Promise<Figures> {
  document.body.innerHTML = DOCUMENTS_VIEW;
  let saves = 0;
  let bytes = 0;
  let parts = 0;
  const host = async (command: string, args: Record<string, unknown>) => {
    if (command === "job_save" || command === "job_append") {
      saves += 1;
      const json = String(args.json);
      bytes += Buffer.byteLength(json);
      parts = (command === "job_save" ? 0 : parts) + (JSON.parse(json) as unknown[]).length;
    }
    return null;
  };
  const tab = createDocumentsTab({ engine: instant, tier: () => "best" } as never, document, host as never);
  tab.accept!(new File([copies(n)], `gpl-${n}.txt`) as never);
  const status = document.getElementById("docs-status")!;
  const error = document.getElementById("docs-error")!;
  const ended = new Promise<void>((resolve) => {
    new dom.window.MutationObserver(() => {
      if (status.textContent === "Done." || error.textContent) resolve();
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const start = performance.now();
  (document.getElementById("docs-run") as HTMLButtonElement).click();
  await ended;
  const ms = performance.now() - start;
  if (error.textContent) throw new Error(error.textContent);
  return { parts, ms, saves, bytes };
}

const smallest = process.argv.includes("--smallest");
const sizes = smallest ? [1] : [1, 10, 100];
const figures = new Map<number, Figures>();
for (const n of sizes) {
  const f = await run(n);
  figures.set(n, f);
  console.log(
    `${String(n).padStart(3)}× GPL: ${f.parts} parts saved, ${(f.ms / 1000).toFixed(2)} s, ${f.saves} saves, ${(f.bytes / 1e6).toFixed(1)} MB to the job commands`,
  );
}
if (smallest) process.exit(0);
const ten = figures.get(10)!;
const hundred = figures.get(100)!;
console.log(`100×/10×: time ${(hundred.ms / ten.ms).toFixed(2)}, bytes ${(hundred.bytes / ten.bytes).toFixed(2)} (linear is 10, the goal at most 11)`);
