import { describe, expect, it } from "vitest";

import { SameLanguageError } from "../pipeline/index";
import { translateSegments } from "./formats/segments";
import { DocumentProgress, JobParts, clearJob, jobKey, jobStateJson, parseJobState, partsTranslator, saveJob } from "./documents-job";

describe("job state", () => {
  it.each<[string, unknown, [string, string][] | undefined]>([
    ["pairs", '[["Hello","Hola"],["Bye","Adiós"]]', [["Hello", "Hola"], ["Bye", "Adiós"]]],
    ["nothing stored", null, undefined],
    ["not JSON", "[[", undefined],
    ["not an array", '{"a":1}', undefined],
    ["empty", "[]", undefined],
    ["not pairs", '[["a","b","c"]]', undefined],
    ["not strings", '[["a",1]]', undefined],
    ["a save and the lines added after it", '[["a","A"]]\n[["b","B"]]\n[["c","C"],["a","A2"]]', [["a", "A2"], ["b", "B"], ["c", "C"]]],
    ["lines added without a save", '\n[["b","B"]]', [["b", "B"]]],
    ["a last line a crash cut short", '[["a","A"]]\n[["b","B"]]\n[["c","', [["a", "A"], ["b", "B"]]],
    ["a line that is not pairs", '[["a","A"]]\n[1]', undefined],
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
    const parts = JobParts.fresh();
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
    const parts = JobParts.fresh();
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

describe("job saves", () => {
  /** The host's job file for one key, changed as the host's job commands change it. */
  function jobFile() {
    const file = { text: null as string | null, sentPairs: 0, commands: [] as string[] };
    const invoke = async (command: string, args: Record<string, unknown>) => {
      const json = String(args.json);
      file.commands.push(command);
      if (command !== "job_clear") file.sentPairs += (JSON.parse(json) as unknown[]).length;
      if (command === "job_save") file.text = json;
      else if (command === "job_append") file.text = (file.text ?? "") + "\n" + json;
      else if (command === "job_clear") file.text = null;
      return null;
    };
    return { file, invoke };
  }

  it("sends every part once over a run, and the file reads back as the whole map", () => {
    const { file, invoke } = jobFile();
    const parts = JobParts.fresh();
    for (let i = 0; i < 1000; i++) {
      parts.add(`Paragraph ${i}`, `Párrafo ${i}`);
      if (i % 25 === 24) saveJob(invoke, "k", parts);
    }
    saveJob(invoke, "k", parts);
    saveJob(invoke, "k", parts); // nothing new: nothing sent
    expect(file.sentPairs).toBe(1000);
    expect(file.commands.slice(0, 2)).toEqual(["job_save", "job_append"]);
    expect(parseJobState(file.text)).toEqual(parts.map);
  });

  it("writes a fresh map whole over an earlier job of its key, and again after a clear", () => {
    const { file, invoke } = jobFile();
    file.text = '[["stale","from another run"]]';
    const parts = JobParts.fresh();
    parts.add("a", "A");
    saveJob(invoke, "k", parts);
    expect(parseJobState(file.text)).toEqual(new Map([["a", "A"]]));

    clearJob(invoke, "k", parts);
    // A run over the same map after a finished one: every part is known, none new.
    saveJob(invoke, "k", parts);
    expect(parseJobState(file.text)).toEqual(new Map([["a", "A"]]));
    expect(file.commands).toEqual(["job_save", "job_clear", "job_save"]);
  });

  it("adds to a stored job without writing what it holds again", () => {
    const { file, invoke } = jobFile();
    file.text = '[["a","A"]]';
    const parts = JobParts.stored(parseJobState(file.text)!);
    saveJob(invoke, "k", parts);
    expect(file.commands).toEqual([]);
    parts.add("b", "B");
    saveJob(invoke, "k", parts);
    expect(file.commands).toEqual(["job_append"]);
    expect(file.sentPairs).toBe(1);
    expect(parseJobState(file.text)).toEqual(new Map([["a", "A"], ["b", "B"]]));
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

  it("labels progress with a time estimate once the rate is known", () => {
    let now = 0;
    const progress = new DocumentProgress(() => now);
    expect(progress.update(0, 0)).toMatchObject({ percent: 0, label: "Reading the document…" });
    expect(progress.update(0, 400).label).toBe("0 of 400 — 0%");
    now += 8000;
    expect(progress.update(8, 400)).toMatchObject({ percent: 2, label: "8 of 400 — 2% · about 7 minutes left" });
  });
});
