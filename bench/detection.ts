// Source-language detection against the plain marker rule it must never fall below, on the
// same texts: per language, the share named right and the share named wrong, on the
// declaration's sentences (40–120 characters) and paragraphs and on everyday sentences.
// Then the totals over the languages detection can name, and the wrong names over every
// language the declaration is read in (English and the unnamed ones too).
//
// Run by hand: npx esbuild bench/detection.ts --bundle --platform=node --format=esm \
//   --outfile=build/bench/detection.mjs --log-level=warning && node build/bench/detection.mjs
// BENCH_SHOW=deu_Latn prints that language's wrong and missed texts for the shipped detector.

import { detectLanguage } from "../web/pipeline/index";
import { type Detector, NAMEABLE, type SampleKind, UDHR_LANGUAGES, percent, samples, tally } from "../tests/web/detection-samples";
import { plainDetectLanguage } from "../tests/web/plain-detection-rule";

const KINDS: readonly SampleKind[] = ["sentences", "paragraphs", "everyday"];
const DETECTORS: ReadonlyArray<readonly [string, Detector]> = [
  ["shipped", detectLanguage],
  ["rule", plainDetectLanguage],
];
const SHOW = process.env.BENCH_SHOW ?? "";

const cell = (s: string, width: number) => s.padStart(width);
const header = ["language".padEnd(10), ...KINDS.map((k) => cell(`${k}: shipped/rule right, wrong`, 40))].join(" ");
console.log(header);

const totals = new Map<string, { total: number; right: number; wrong: number }>();
const add = (key: string, t: { total: number; right: number; wrong: number }) => {
  const sum = totals.get(key) ?? { total: 0, right: 0, wrong: 0 };
  totals.set(key, { total: sum.total + t.total, right: sum.right + t.right, wrong: sum.wrong + t.wrong });
};

for (const flores of ["eng_Latn", ...NAMEABLE]) {
  const cells = KINDS.map((kind) => {
    const texts = samples(kind, flores);
    const [shipped, rule] = DETECTORS.map(([name, detect]) => {
      const t = tally(detect, flores, texts);
      if (flores !== "eng_Latn") add(`${name} ${kind}`, t);
      return t;
    });
    const flag = shipped.right < rule.right || shipped.wrong > rule.wrong ? "!" : " ";
    return cell(
      `${flag}${percent(shipped.right, shipped.total)}/${percent(rule.right, rule.total)}%, ${shipped.wrong}/${rule.wrong} of ${shipped.total}`,
      40,
    );
  });
  console.log([flores.padEnd(10), ...cells].join(" "));
  if (SHOW === flores) {
    for (const kind of KINDS) {
      for (const text of samples(kind, flores)) {
        const named = detectLanguage(text);
        if (named !== (flores === "eng_Latn" ? undefined : flores)) console.log(`  ${kind} → ${named ?? "nothing"} (rule ${plainDetectLanguage(text) ?? "nothing"}): ${text}`);
      }
    }
  }
}

console.log("\nnameable languages, all texts: right % and wrong names, shipped against rule");
for (const kind of KINDS) {
  const [s, r] = DETECTORS.map(([name]) => totals.get(`${name} ${kind}`)!);
  console.log(`${kind.padEnd(11)} right ${percent(s.right, s.total)}% / ${percent(r.right, r.total)}%   wrong ${s.wrong} / ${r.wrong} of ${s.total}`);
}

console.log("\nwrong names on the declaration in every language it is read in, shipped against rule");
for (const kind of ["sentences", "paragraphs"] as const) {
  let total = 0;
  const wrong = DETECTORS.map(() => 0);
  const unnamed: string[] = [];
  for (const flores of UDHR_LANGUAGES) {
    const texts = samples(kind, flores);
    total += texts.length;
    const counts = DETECTORS.map(([, detect]) => tally(detect, flores, texts).wrong);
    counts.forEach((n, i) => (wrong[i] += n));
    if (!NAMEABLE.includes(flores) && counts.some((n) => n > 0)) unnamed.push(`${flores} ${counts.join("/")}`);
  }
  console.log(`${kind.padEnd(11)} wrong ${wrong.join(" / ")} of ${total}; unnamed languages: ${unnamed.join(", ")}`);
}
