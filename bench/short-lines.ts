// The pipeline on one text in three shapes: its sentences as one paragraph (prose), one
// sentence per line, and one sentence per paragraph (a blank line between them), with an
// engine that answers each call in a later task, as the host does, and the turns the
// Translate tab gives. Rounds alternate which shape goes first; per size it prints each
// shape's time per sentence (the median of the rounds), its engine calls, and the ratios of
// the two line shapes to prose (the goal is at most 2).
//
// Run by hand: npx esbuild bench/short-lines.ts --bundle --platform=node --format=esm \
//   --outfile=build/bench/short-lines.mjs --log-level=warning && node build/bench/short-lines.mjs [--smallest]
// --smallest runs one small size once, to show the bench still runs.

import { readFileSync } from "node:fs";
import { join } from "node:path";

import { type EngineAdapter, nextTurn, translate } from "../web/pipeline/index";

const smallest = process.argv.includes("--smallest");
// A long text's repeated sentences are logged; the figures are what this bench prints.
console.debug = () => undefined;
const SIZES = smallest ? [20] : [300, 1000, 3000];
const ROUNDS = smallest ? 1 : 5;

// Read from the checkout's root, where the bench is run.
const ENGLISH = readFileSync(join("bench", "english-sentences.txt"), "utf8")
  .split("\n")
  .filter((line) => line.trim() !== "" && line.length <= 140);

/** `count` distinct sentences: a repeated one would go to the engine once. */
function sentences(count: number): string[] {
  return Array.from({ length: count }, (_, i) => {
    const base = ENGLISH[i % ENGLISH.length];
    return i < ENGLISH.length ? base : `${base.replace(/[.!?]$/, "")} (${Math.floor(i / ENGLISH.length)}).`;
  });
}

const SHAPES = [
  ["prose", " "],
  ["lines", "\n"],
  ["paragraphs", "\n\n"],
] as const;
type Shape = (typeof SHAPES)[number][0];

let calls = 0;
const engine: EngineAdapter = {
  id: "next-task",
  where: "device",
  translate: (text) =>
    new Promise((resolve) => {
      calls += 1;
      setImmediate(() => resolve(text));
    }),
};

async function timeOne(text: string, count: number): Promise<{ msPerSentence: number; calls: number }> {
  calls = 0;
  const start = performance.now();
  const result = await translate(text, { source: "eng_Latn", target: "spa_Latn", engine, yieldToLoop: nextTurn });
  const ms = performance.now() - start;
  if (result.sentences.length === 0) throw new Error("nothing was translated");
  return { msPerSentence: ms / count, calls };
}

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// The first runs compile the pipeline's patterns; they count for no shape.
await timeOne(sentences(50).join(" "), 50);

for (const size of SIZES) {
  const all = sentences(size);
  const times = new Map<Shape, number[]>(SHAPES.map(([name]) => [name, []]));
  const engineCalls = new Map<Shape, number>();
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? SHAPES : [...SHAPES].reverse();
    for (const [name, separator] of order) {
      const { msPerSentence, calls: made } = await timeOne(all.join(separator), size);
      times.get(name)!.push(msPerSentence);
      engineCalls.set(name, made);
    }
  }
  const per = (name: Shape) => median(times.get(name)!);
  const cells = SHAPES.map(([name]) => `${name} ${per(name).toFixed(3)} ms (${engineCalls.get(name)} calls)`).join("   ");
  console.log(
    `${String(size).padStart(5)} sentences: ${cells}   lines/prose ${(per("lines") / per("prose")).toFixed(2)}   paragraphs/prose ${(per("paragraphs") / per("prose")).toFixed(2)}`,
  );
}
