import { describe, expect, it } from "vitest";

import { SameLanguageError } from "../pipeline/index";
import { translateSegments } from "./formats/segments";
import { DocumentProgress, jobKey, jobStateJson, parseJobState, partsTranslator } from "./documents-job";

describe("job state", () => {
  it.each<[string, unknown, [string, string][] | undefined]>([
    ["pairs", '[["Hello","Hola"],["Bye","Adiós"]]', [["Hello", "Hola"], ["Bye", "Adiós"]]],
    ["nothing stored", null, undefined],
    ["not JSON", "[[", undefined],
    ["not an array", '{"a":1}', undefined],
    ["empty", "[]", undefined],
    ["not pairs", '[["a","b","c"]]', undefined],
    ["not strings", '[["a",1]]', undefined],
  ])("%s", (_, answer, pairs) => {
    const parts = parseJobState(answer);
    expect(parts ? [...parts] : undefined).toEqual(pairs);
  });

  it("writes pairs in first-finished order and keys by name, size and target", () => {
    const parts = new Map([
      ["b", "B"],
      ["a", "A"],
    ]);
    expect(jobStateJson(parts)).toBe('[["b","B"],["a","A"]]');
    expect(parseJobState(jobStateJson(parts))).toEqual(parts);
    expect(jobKey("report.docx", 52311, "spa_Latn")).toBe("report.docx|52311|spa_Latn");
  });
});

describe("partsTranslator", () => {
  const stopHandle = () => {
    const controller = new AbortController();
    return { controller, stop: controller };
  };

  it("resumes a stopped run from the parts map without asking the engine again", async () => {
    const texts = Array.from({ length: 100 }, (_, i) => `Paragraph ${i}`);
    const engine: string[] = [];
    const parts = new Map<string, string>();
    const first = stopHandle();
    const translateOne = async (text: string) => {
      engine.push(text);
      if (engine.length === 40) first.controller.abort();
      return `ES ${text}`;
    };
    await expect(translateSegments(texts, { translate: partsTranslator(parts, first.stop, translateOne) })).rejects.toMatchObject({
      name: "AbortError",
    });
    expect(parts.size).toBe(40);

    engine.length = 0;
    const progress: number[] = [];
    const out = await translateSegments(texts, {
      translate: partsTranslator(parts, stopHandle().stop, translateOne),
      onProgress: (done) => progress.push(done),
    });
    expect(engine).toEqual(texts.slice(40));
    expect(out).toEqual(texts.map((t) => `ES ${t}`));
    expect(progress.at(-1)).toBe(100);
  });

  it("translates a repeated text once and keeps a text already in the target language", async () => {
    const engine: string[] = [];
    const parts = new Map<string, string>();
    const translateOne = async (text: string) => {
      engine.push(text);
      if (text.startsWith("Hola")) throw new SameLanguageError();
      if (text === "broken") throw new Error("engine failed");
      return `ES ${text}`;
    };
    const translate = partsTranslator(parts, stopHandle().stop, translateOne);
    expect(await translate(["Hi", "Hola amigos", "Hi"])).toEqual(["ES Hi", "Hola amigos", "ES Hi"]);
    expect(engine).toEqual(["Hi", "Hola amigos"]);
    await expect(translate(["broken"])).rejects.toThrow("engine failed");
  });
});

describe("DocumentProgress", () => {
  it("saves every 25 further parts, at 32, 64 and 96 of 100 in batches of 8", () => {
    let now = 0;
    const progress = new DocumentProgress(() => now);
    const saves: number[] = [];
    for (let done = 0; done <= 96; done += 8) {
      now += 800;
      if (progress.update(done, 100).save) saves.push(done);
    }
    if (progress.update(100, 100).save) saves.push(100);
    expect(saves).toEqual([32, 64, 96]);
  });

  // Each save writes every part finished so far: the parts written over a run must grow with
  // the document, not with its square.
  it.each([100, 1_000, 10_000, 100_000])("writes the parts of a %i-part run at most 11 times over", (total) => {
    const progress = new DocumentProgress(() => 0);
    let written = 0;
    for (let done = 0; done < total; done += 8) if (progress.update(done, total).save) written += done;
    if (progress.update(total, total).save) written += total;
    expect(written).toBeGreaterThan(0);
    expect(written / total).toBeLessThanOrEqual(11);
  });

  it("labels progress with a time estimate once the rate is known", () => {
    let now = 0;
    const progress = new DocumentProgress(() => now);
    expect(progress.update(0, 0)).toMatchObject({ percent: 0, label: "Reading the document…" });
    expect(progress.update(0, 400).label).toBe("0 of 400 — 0%");
    now += 8000;
    expect(progress.update(8, 400)).toMatchObject({ percent: 2, label: "8 of 400 — 2% · about 7 minutes left" });
  });
});
