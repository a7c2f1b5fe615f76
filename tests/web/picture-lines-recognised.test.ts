// pictureLines on what Tesseract really reads from rendered pictures, not on hand-typed text.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { pictureLines } from "../../web/pipeline/text/ocr-cleanup";

const dir = mkdtempSync(join(tmpdir(), "parlowen-picture-lines-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** Draws each line (a blank one leaves a gap) and answers what the recogniser read. */
function recognise(name: string, lines: string[]): string {
  const file = join(dir, `${name}.png`);
  const draw = lines.flatMap((line, i) => (line ? ["-annotate", `+30+${60 + i * 50}`, line] : []));
  execFileSync("convert", ["-size", `1000x${100 + lines.length * 50}`, "xc:white", "-font", "DejaVu-Sans", "-pointsize", "30", "-fill", "black", ...draw, file]);
  return execFileSync("tesseract", [file, "-", "-l", "eng"], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
    // Its thread pool only fights the other suites for a busy machine's cores.
    env: { ...process.env, OMP_THREAD_LIMIT: "1" },
  });
}

describe("pictureLines on recognised pictures", () => {
  it.each([
    {
      name: "a notice whose sentence wraps onto a second line, with a date and a phone footer",
      drawn: ["OPENING HOURS", "", "The shop opens every morning and", "closes at six in the evening.", "", "12/04/2024 — 15:30", "Call 555-123-4567 or visit www.example.com"],
      lines: ["OPENING HOURS", "The shop opens every morning and closes at six in the evening."],
    },
    { name: "numbers and separators only", drawn: ["12/04/2024", "", "15:30 — 16:45", "", "+44 20 7946 0958"], lines: [] },
    {
      name: "two sentences on their own lines stay two lines",
      drawn: ["Please keep the door closed.", "", "Dogs are welcome inside."],
      lines: ["Please keep the door closed.", "Dogs are welcome inside."],
    },
  ])(
    "$name",
    ({ name, drawn, lines }) => {
      const text = recognise(name.replace(/\W+/g, "-"), drawn);
      expect(pictureLines(text), JSON.stringify(text)).toEqual(lines);
    },
    // An outer bound: recognition of one picture takes seconds on a loaded machine.
    120_000,
  );
});
