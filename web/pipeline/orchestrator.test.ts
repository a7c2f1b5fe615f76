import { beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineAdapter } from "./engine/adapters";
import type { Judge } from "./engine/judge";
import type { SentenceResult, TranslateOptions } from "./orchestrator";
import type { StatusEvent } from "./status";
import { type TmStore, tmKey } from "./stores/tm-store";
import { nextTurn } from "./turns";

// The judge slot is window-wide and never cleared, so every test loads the pipeline afresh.
let pipeline: typeof import("./orchestrator");
let judgeSlot: typeof import("./engine/judge");
beforeEach(async () => {
  vi.resetModules();
  vi.restoreAllMocks();
  vi.spyOn(console, "debug").mockImplementation(() => {});
  pipeline = await import("./orchestrator");
  judgeSlot = await import("./engine/judge");
});

type Dictionary = Record<string, string> | ((text: string) => string);

const warningTexts = (s: SentenceResult): string[] => s.warnings.map((w) => w.text);

/** An engine that answers from a dictionary (or a function) and records every call. */
function fakeEngine(dictionary: Dictionary = (t) => `ES ${t}`) {
  const calls: { text: string; target: string; source: string }[] = [];
  const log: string[] = [];
  const engine: EngineAdapter = {
    id: "fake-engine",
    where: "device",
    async translate(text, target, source) {
      calls.push({ text, target, source });
      log.push(`engine:${text}`);
      if (typeof dictionary === "function") return dictionary(text);
      if (!(text in dictionary)) throw new Error(`unexpected engine text: ${text}`);
      return dictionary[text];
    },
  };
  return { engine, calls, log };
}

/** A memory store over fixed sentences for one language pair. */
function fakeTm(source: string, target: string, entries: Record<string, string>) {
  const keys = new Map(Object.entries(entries).map(([s, t]) => [tmKey(source, target, s), t]));
  const gets: string[] = [];
  const tm: TmStore = {
    async get(key) {
      gets.push(key);
      return keys.get(key);
    },
  };
  return { tm, gets };
}

/** A judge that always prefers the shortest text it is shown, by a wide margin. */
function preferShortestJudge() {
  const calls: string[][] = [];
  const judge: Judge = {
    async embed(texts) {
      calls.push([...texts]);
      const shortest = Math.min(...texts.slice(1).map((t) => t.length));
      // the source points one way; the shortest candidate agrees with it, the others do not
      return texts.map((t, i) => Float32Array.from(i === 0 || t.length === shortest ? [1, 0] : [0, 1]));
    },
  };
  return { judge, calls };
}

function run(text: string, options: Partial<TranslateOptions> & Pick<TranslateOptions, "engine">) {
  return pipeline.translate(text, { source: "eng_Latn", target: "spa_Latn", ...options });
}

const paragraphs = (...ps: string[]) => ps.join("\n\n");

describe("empty input and languages", () => {
  it("gives an empty result for white space only, with no event and no engine call", async () => {
    const { engine, calls } = fakeEngine();
    const events: StatusEvent[] = [];
    const result = await run(" \n\n  \n", { source: "auto", engine, onStatus: (e) => events.push(e) });
    expect(result).toEqual({ text: "", sentences: [], detected: "auto" });
    expect(events).toEqual([]);
    expect(calls).toEqual([]);
  });

  it.each([
    ["a detected text in the target language", "auto", "spa_Latn", "Hola, ¿cómo puedes hacer esto para mí? Gracias por la ayuda."],
    ["an undetectable text taken as English into English", "auto", "eng_Latn", "12345"],
    ["equal codes", "deu_Latn", "deu_Latn", "Guten Morgen."],
  ])("refuses %s", async (_case, source, target, text) => {
    const { engine, calls } = fakeEngine();
    await expect(run(text, { source, target, engine })).rejects.toThrow("Source and target are the same language.");
    expect(calls).toEqual([]);
  });

  it("fails on a target outside the table before any lookup; an unknown source reaches the engine unchanged", async () => {
    const { engine, calls } = fakeEngine();
    const { tm, gets } = fakeTm("eng_Latn", "xxx_Latn", {});
    const error = await run("Hello there.", { target: "xxx_Latn", engine, tm }).catch((e) => e);
    expect(error).toMatchObject({ name: "UnknownLanguageError", code: "xxx_Latn" });
    expect(gets).toEqual([]);
    expect(calls).toEqual([]);

    const result = await run("Hello there.", { source: "qqq_Latn", engine });
    expect(calls).toEqual([{ text: "Hello there.", target: "spa_Latn", source: "qqq_Latn" }]);
    expect(result.detected).toBe("qqq_Latn");
  });

  it.each([
    ["kaz_Cyrl", "Бүгін таңертең кілттерімді үстелдің үстінде ұмытып кеттім."],
    ["mon_Cyrl", "Өнөө өглөө би түлхүүрээ ширээн дээр мартчихсан."],
    ["aze_Latn", "Bu səhər açarlarımı masanın üstündə unutdum."],
    ["eus_Latn", "Gaur ez dut denborarik, baina bihar deituko dizut."],
    ["glg_Latn", "Grazas pola túa axuda, xa está todo arranxado."],
  ])("sends a text detected as %s into English with that source", async (code, text) => {
    const { engine, calls } = fakeEngine();
    const result = await run(text, { source: "auto", target: "eng_Latn", engine });
    expect(result.detected).toBe(code);
    expect(calls.map((c) => c.source)).toEqual([code]);
  });

  it("looks the memory up under the detected source", async () => {
    const { engine, calls } = fakeEngine();
    const text = "Hola, ¿cómo puedes hacer esto para mí? Gracias por la ayuda.";
    const { tm } = fakeTm("spa_Latn", "eng_Latn", {
      "Hola, ¿cómo puedes hacer esto para mí?": "Hi, how can you do this for me?",
      "Gracias por la ayuda.": "Thanks for the help.",
    });
    const result = await run(text, { source: "auto", target: "eng_Latn", engine, tm });
    expect(result.detected).toBe("spa_Latn");
    expect(result.text).toBe("Hi, how can you do this for me? Thanks for the help.");
    expect(calls).toEqual([]);
  });
});

describe("order of a run", () => {
  it("plans, hands memory hits over first, drafts in batches of 1 then 8, then runs both passes", async () => {
    const sentences = Array.from({ length: 11 }, (_, i) => `The river ${i} flows east.`);
    const { tm } = fakeTm("eng_Latn", "spa_Latn", { [sentences[3]]: "ES The river 3 flows east, stored." });
    const { engine, log } = fakeEngine();
    const events: StatusEvent[] = [];
    const result = await run(paragraphs(...sentences), {
      engine,
      tm,
      onStatus: (e) => {
        events.push(e);
        log.push(e.kind === "stage" ? `${e.index}:${e.stage}${e.step ? `/${e.step}` : ""}` : `${e.kind}`);
      },
      onSentence: (s) => log.push(`sentence:${s.index}`),
    });

    const drafted = [0, 1, 2, 4, 5, 6, 7, 8, 9, 10];
    const batches = [drafted.slice(0, 1), drafted.slice(1, 9), drafted.slice(9)];
    const expected: string[] = ["plan", "sentence:3", "3:done"];
    for (const batch of batches) {
      expected.push(`${batch[0]}:drafting`);
      batch.forEach((index, k) => {
        expected.push(`engine:${sentences[index]}`, `${index}:checking`);
        if (batch[k + 1] !== undefined) expected.push(`${batch[k + 1]}:drafting`);
      });
      for (const index of batch) expected.push(`${index}:checking/guards`);
      for (const index of batch) expected.push(`sentence:${index}`, `${index}:done`);
    }
    expected.push("pass", "pass", "pass", "pass");
    expect(log).toEqual(expected);

    expect(events[0]).toEqual({ kind: "plan", total: 11, unique: 10, corrections: 1 });
    expect(events.filter((e) => e.kind === "pass")).toEqual([
      { kind: "pass", name: "consistency", state: "start" },
      { kind: "pass", name: "consistency", state: "end" },
      { kind: "pass", name: "finish", state: "start" },
      { kind: "pass", name: "finish", state: "end" },
    ]);
    expect(result.sentences.map((s) => s.index)).toEqual([...Array(11).keys()]);
    expect(result.sentences[3]).toEqual({
      index: 3,
      source: sentences[3],
      text: "ES The river 3 flows east, stored.",
      engine: "your correction",
      fromCache: true,
      warnings: [],
    });
    expect(result.sentences[4]).toMatchObject({ text: `ES ${sentences[4]}`, engine: "fake-engine", fromCache: false });
    expect(result.warnings).toBeUndefined();
  });

  it("ignores a status listener that throws on every event", async () => {
    const text = paragraphs("Open the door.", "Close the window.");
    const quiet = await run(text, { engine: fakeEngine().engine });
    const noisy = await run(text, {
      engine: fakeEngine().engine,
      onStatus: () => {
        throw new Error("view broke");
      },
    });
    expect(noisy).toEqual(quiet);
  });

  it("ends the run with what onSentence throws", async () => {
    const { engine, calls } = fakeEngine();
    const failing = run(paragraphs("Open the door.", "Close the window."), {
      engine,
      onSentence: () => {
        throw new Error("slot missing");
      },
    });
    await expect(failing).rejects.toThrow("slot missing");
    expect(calls).toHaveLength(1);
  });
});

describe("translation memory", () => {
  it("answers a fully stored text without the engine and keeps the stored texts, judge or not", async () => {
    const stored = {
      "Reset the password": "Setzen Sie das Passwort zurück, damit alles gut funktioniert.",
      "Hello.": "hallo",
    };
    const { tm } = fakeTm("eng_Latn", "deu_Latn", stored);
    const { judge, calls: judgeCalls } = preferShortestJudge();
    judgeSlot.setJudge(judge);
    const { engine, calls } = fakeEngine();
    const events: StatusEvent[] = [];
    const result = await run(paragraphs("Reset the password", "Hello."), {
      target: "deu_Latn",
      engine,
      tm,
      onStatus: (e) => events.push(e),
    });
    expect(calls).toEqual([]);
    expect(events[0]).toEqual({ kind: "plan", total: 2, unique: 0, corrections: 2 });
    expect(judgeCalls).toEqual([]);
    expect(result.sentences.map((s) => [s.text, s.engine, s.fromCache])).toEqual([
      [stored["Reset the password"], "your correction", true],
      ["hallo", "your correction", true],
    ]);
    expect(result.text).toBe(`${stored["Reset the password"]}\n\nhallo`);
  });

  it("fails the run when the store fails, before any engine call", async () => {
    const { engine, calls } = fakeEngine();
    const tm: TmStore = { get: () => Promise.reject(new Error("IndexedDB is missing")) };
    await expect(run("Hello there.", { engine, tm })).rejects.toThrow("IndexedDB is missing");
    expect(calls).toEqual([]);
  });
});

describe("duplicate sentences", () => {
  it("drafts a sentence once and hands every occurrence over with its own index", async () => {
    const { engine, calls } = fakeEngine({ "Open the door.": "Abre la puerta, abre la puerta." });
    const events: StatusEvent[] = [];
    const handed: SentenceResult[] = [];
    const result = await run(paragraphs("Open the door.", "Open the door.", "Open the door."), {
      engine,
      onStatus: (e) => events.push(e),
      onSentence: (s) => handed.push(structuredClone(s)),
    });
    expect(calls).toHaveLength(1);
    expect(events[0]).toEqual({ kind: "plan", total: 3, unique: 1, corrections: 0 });
    expect(handed.map((s) => s.index)).toEqual([0, 1, 2]);
    for (const s of handed) {
      expect(s).toMatchObject({
        source: "Open the door.",
        text: "Abre la puerta.",
        warnings: [{ text: "the first draft looped on this short text — kept the clean part, check it" }],
        candidates: ["Abre la puerta, abre la puerta."],
      });
    }
    expect(result.text).toBe("Abre la puerta.\n\nAbre la puerta.\n\nAbre la puerta.");
    // twins move straight from queued to done
    expect(events.filter((e) => e.kind === "stage" && e.index > 0)).toEqual([
      { kind: "stage", index: 1, stage: "done" },
      { kind: "stage", index: 2, stage: "done" },
    ]);
  });

  it("gives each twin its own warning list, so a warning for one never shows on the other", async () => {
    const { engine } = fakeEngine({
      "Check the account now.": "Revisa la cuenta ahora.",
      "Close the account today.": "Cierra el perfil hoy.",
    });
    const result = await run(paragraphs("Check the account now.", "Close the account today.", "Close the account today."), {
      engine,
    });
    const inconsistent = `"account" may be translated inconsistently across sentences — check`;
    const recurring = `"account" recurs in this document but its translations share no common wording — check the term is rendered consistently (a glossary entry pins it)`;
    expect(result.sentences.map(warningTexts)).toEqual([[inconsistent], [inconsistent], [inconsistent, recurring]]);
    // listed once each, in order of first appearance
    expect(result.warnings).toEqual([inconsistent, recurring]);
  });
});

describe("joining", () => {
  it("separates paragraphs by exactly two line feeds and sentences by one space", async () => {
    const { engine } = fakeEngine();
    const result = await run("First one here.\n\n\n\nSecond one here.\nThird line here.", { engine });
    expect(result.text).toBe("ES First one here.\n\nES Second one here. ES Third line here.");
  });

  it.each([
    ["fas_Arab", "alpha part؛ beta part؛ gamma part."],
    ["zho_Hans", "alpha part； beta part； gamma part."],
    ["deu_Latn", "alpha part; beta part; gamma part."],
  ])("joins the semicolon parts of a long sentence for %s", async (target, expected) => {
    const parts = [
      "The first clause of this sentence is deliberately long enough to matter here",
      "the second clause goes on for a while with more words in it",
      "and the third clause ends it.",
    ];
    const { engine, calls } = fakeEngine({ [parts[0]]: "alpha part", [parts[1]]: "beta part", [parts[2]]: "gamma part." });
    const result = await run(parts.join("; "), { target, engine });
    expect(calls.map((c) => c.text)).toEqual(parts);
    expect(result.text).toBe(expected);
  });
});

describe("shielding", () => {
  it("keeps a sentence that is only a term or a protected token, whatever the engine says", async () => {
    const { engine } = fakeEngine(() => "Lo siento, no puedo.");
    const result = await run(paragraphs("Dashboard.", "https://example.com/docs"), {
      engine,
      glossary: [{ term: "dashboard", translation: "Tablero" }],
    });
    expect(result.sentences.map((s) => s.text)).toEqual(["Tablero.", "https://example.com/docs"]);
  });

  it("warns where the engine dropped a term or a protected token, naming what went missing", async () => {
    const sentences = ["Open the dashboard at https://example.com/docs now.", "Close the dashboard."];
    const { engine } = fakeEngine((t) =>
      t.startsWith("Open") ? t.replace(" at ZXQTERM1ZXQ", "") : t.replace("ZXQTERM0ZXQ", "el panel"),
    );
    const result = await run(paragraphs(...sentences), {
      engine,
      glossary: [{ term: "dashboard", translation: "Tablero" }],
    });
    expect(result.sentences.map((s) => s.text)).toEqual(["Open the Tablero now.", "Close the el panel."]);
    expect(warningTexts(result.sentences[0])).toContain(
      'the translation left out "https://example.com/docs" — put it back where it belongs',
    );
    expect(warningTexts(result.sentences[1])).toContain('the translation left out "Tablero" — put it back where it belongs');

    const { engine: dropsBoth } = fakeEngine(() => "Abre ahora.");
    const both = await run(sentences[0], { engine: dropsBoth, glossary: [{ term: "dashboard", translation: "Tablero" }] });
    expect(warningTexts(both.sentences[0])).toContain(
      'the translation left out "Tablero", "https://example.com/docs" — put them back where they belong',
    );
  });

  it("runs with a glossary that holds a term too long to match, using its other terms", async () => {
    const { engine } = fakeEngine((t) => t.replace("Open", "Abre"));
    const result = await run("Open the dashboard.", {
      engine,
      glossary: [
        { term: "t".repeat(100_000), translation: "x" },
        { term: "dashboard", translation: "Tablero" },
      ],
    });
    expect(result.text).toBe("Abre the Tablero.");
  });

  it("asks the live glossary before each batch and falls back to the fixed one", async () => {
    const sentences = Array.from({ length: 3 }, (_, i) => `Save the draft ${i} here.`);
    const { engine, calls } = fakeEngine((t) => t.replace("Save", "Guarda"));
    let asked = 0;
    const result = await run(paragraphs(...sentences), {
      engine,
      glossary: [{ term: "draft", translation: "borrador" }],
      liveGlossary: () => (++asked === 1 ? undefined : [{ term: "draft", translation: "esbozo" }]),
    });
    expect(asked).toBe(2);
    expect(calls.every((c) => !c.text.includes("draft"))).toBe(true);
    expect(result.sentences.map((s) => s.text)).toEqual([
      "Guarda the borrador 0 here.",
      "Guarda the esbozo 1 here.",
      "Guarda the esbozo 2 here.",
    ]);
  });
});

describe("abort", () => {
  it("ends at the next sentence once aborted during the third batch; earlier sentences stay handed over", async () => {
    const controller = new AbortController();
    const sentences = Array.from({ length: 12 }, (_, i) => `The river ${i} flows east.`);
    const { engine, calls } = fakeEngine((t) => {
      if (t === sentences[9]) controller.abort();
      return `ES ${t}`;
    });
    const handed: number[] = [];
    const error = await run(paragraphs(...sentences), {
      engine,
      signal: controller.signal,
      onSentence: (s) => handed.push(s.index),
    }).catch((e) => e);
    expect(error).toMatchObject({ name: "AbortError", message: "aborted" });
    expect(handed).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(calls.map((c) => c.text)).toEqual(sentences.slice(0, 10));
  });

  it("does not start when the signal has already fired", async () => {
    const controller = new AbortController();
    controller.abort();
    const { engine, calls } = fakeEngine();
    await expect(run("Hello there.", { engine, signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(calls).toEqual([]);
  });
});

describe("judging", () => {
  const critical = "You must not delete this file.";
  const stages = (events: StatusEvent[]) =>
    events.flatMap((e) => (e.kind === "stage" ? [`${e.stage}${e.step ? `/${e.step}` : ""}`] : []));

  it("scores a sense-critical draft with the judge and sends the judging step", async () => {
    const { judge, calls: judgeCalls } = preferShortestJudge();
    judgeSlot.setJudge(judge);
    const { engine } = fakeEngine({ [critical]: "No debes borrar este archivo." });
    const events: StatusEvent[] = [];
    const result = await run(critical, { engine, onStatus: (e) => events.push(e) });
    expect(stages(events)).toEqual(["drafting", "checking", "checking/judging", "checking/guards", "done"]);
    expect(judgeCalls).toEqual([[critical, "No debes borrar este archivo."]]);
    expect(result.text).toBe("No debes borrar este archivo.");
  });

  it("sends the same events without a judge and calls no checker", async () => {
    const invoke = vi.fn(async () => []);
    (await import("./engine/host")).setHostInvoke(invoke);
    const { engine } = fakeEngine({ [critical]: "No debes borrar este archivo." });
    const events: StatusEvent[] = [];
    await run(critical, { engine, onStatus: (e) => events.push(e) });
    expect(stages(events)).toEqual(["drafting", "checking", "checking/judging", "checking/guards", "done"]);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("skips the judge for sentences that are not sense-critical or are structurally suspect", async () => {
    const { judge, calls } = preferShortestJudge();
    judgeSlot.setJudge(judge);
    const { engine } = fakeEngine({ "Open the door.": "Abre la puerta.", [critical]: "No." });
    await run(paragraphs("Open the door.", critical), { engine });
    expect(calls).toEqual([]);
  });

  it("goes on without a score when the judge fails, and ends with AbortError when aborted meanwhile", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    judgeSlot.setJudge({ embed: () => Promise.reject(new Error("judge timed out")) });
    const { engine } = fakeEngine({ [critical]: "No debes borrar este archivo." });
    await expect(run(critical, { engine })).resolves.toMatchObject({ text: "No debes borrar este archivo." });

    const controller = new AbortController();
    judgeSlot.setJudge({
      embed: async () => {
        controller.abort();
        throw new DOMException("aborted", "AbortError");
      },
    });
    await expect(run(critical, { engine, signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
  });

  it("lets the judge cut a trailing clause of a drafted sentence in the finish pass", async () => {
    const { judge } = preferShortestJudge();
    judgeSlot.setJudge(judge);
    const source = "Reset the password, then sign in again";
    const { engine } = fakeEngine({
      [source]: "Setzen Sie das Passwort zurück und melden Sie sich erneut an, damit alles gut funktioniert.",
    });
    const result = await run(source, { target: "deu_Latn", engine });
    expect(result.text).toBe("Setzen Sie das Passwort zurück und melden Sie sich erneut an.");
  });
});

describe("pre-edits and guards", () => {
  it("sends an all-capitals sentence in sentence case and upper-cases its translation again", async () => {
    const { engine, calls } = fakeEngine({ "Please read the manual.": "Por favor, lea el manual." });
    const result = await run("PLEASE READ THE MANUAL.", { engine });
    expect(calls[0].text).toBe("Please read the manual.");
    expect(result.text).toBe("POR FAVOR, LEA EL MANUAL.");
  });

  it.each([
    [
      "a rewritten negation whose translation says within",
      "The order will not be shipped until payment arrives.",
      "The order will be shipped only after payment arrives.",
      "deu_Latn",
      "Die Bestellung wird innerhalb der Zahlung versandt.",
      'the time condition may have flipped ("within" vs "after") — check it',
    ],
    [
      "an inversion whose negation was lost",
      "Do not open the box until noon.",
      "Do not open the box until noon.",
      "deu_Latn",
      "Öffnen Sie die Schachtel bis Mittag.",
      'the negation may have been lost — check "not / until / unless" carefully',
    ],
    [
      "an inversion in a language without a negation pattern",
      "Do not open the box until noon.",
      "Do not open the box until noon.",
      "swh_Latn",
      "Usifungue sanduku hadi mchana.",
      'this sentence hinges on "not / until / unless" and we cannot check that in this language — read it carefully',
    ],
  ])("warns on %s", async (_case, source, sent, target, output, warning) => {
    const { engine, calls } = fakeEngine({ [sent]: output });
    const result = await run(source, { target, engine });
    expect(calls[0].text).toBe(sent);
    expect(warningTexts(result.sentences[0])).toContain(warning);
  });

  it("lists warnings in guard order and keeps the raw draft as a candidate", async () => {
    const { engine } = fakeEngine({ "Call 555 now.": "Llama ahora, llama ahora." });
    const result = await run("Call 555 now.", { engine });
    expect(result.sentences[0]).toMatchObject({
      text: "Llama ahora.",
      warnings: [
        { text: "the first draft looped on this short text — kept the clean part, check it" },
        { text: "check the number 555" },
      ],
      candidates: ["Llama ahora, llama ahora."],
    });
  });
});

describe("finish pass", () => {
  it("joins a stray split, drops its warning and restores the end mark", async () => {
    const { engine } = fakeEngine({ "Press the red button.": "Drücken Sie die rote. taste" });
    const result = await run("Press the red button.", { target: "deu_Latn", engine });
    expect(result.sentences[0]).toMatchObject({ text: "Drücken Sie die rote taste.", warnings: [] });
  });

  const STRAY = "the translation may have broken this sentence in two — check the stray period";
  it.each([
    // joined: only the stray-split warning goes, the number warning beside it stays
    ["Press the red button 5.", "Drücken Sie die rote. taste", "Drücken Sie die rote taste.", ["check the number 5"]],
    // a capital after the period is a sentence of its own, so the split and its warning stay
    ["Press the red button.", "Drücken Sie die rote. Taste.", "Drücken Sie die rote. Taste.", [STRAY]],
  ])("%s as %s finishes as %s", async (source, answer, text, warnings) => {
    const { engine } = fakeEngine({ [source]: answer });
    const result = await run(source, { target: "deu_Latn", engine });
    expect(result.sentences[0].text).toBe(text);
    expect(warningTexts(result.sentences[0])).toEqual(warnings);
    expect(result.warnings ?? []).toEqual(warnings);
  });

  it("warns the sentence whose form of address differs from the rest; memory hits do not count", async () => {
    const { engine } = fakeEngine({
      "Open the file.": "Öffnen Sie die Datei.",
      "Then save the file.": "Dann speichern Sie die Datei.",
      "Now close the file.": "Jetzt schließt du die Datei.",
    });
    const { tm } = fakeTm("eng_Latn", "deu_Latn", { "Call the office.": "Ruf du das Büro an." });
    const handed: number[] = [];
    const result = await run(paragraphs("Open the file.", "Then save the file.", "Now close the file.", "Call the office."), {
      target: "deu_Latn",
      engine,
      tm,
      onSentence: (s) => handed.push(s.index),
    });
    const informal = "this sentence switches to the informal address — the rest of the text is formal";
    expect(result.sentences.map((s) => warningTexts(s).includes(informal))).toEqual([false, false, true, false]);
    expect(handed.filter((i) => i === 2)).toHaveLength(2);
  });
});

describe("translate on real engine answers", () => {
  it.each([
    // the engine's ordinal dot stays, with no stray-split warning
    ["We meet on May 1.", "nob_Latn", "Vi sees den 1. mai."],
    ["The meeting is on 3 March.", "deu_Latn", "Das Treffen ist am 3. März."],
    ["Article 1", "hun_Latn", "1. cikk"],
    ["Article 1:", "vie_Latn", "Điều 1:"],
    ["Hello.", "tha_Thai", "สวัสดี"],
  ])("%s → %s keeps the engine's %s", async (text, target, answer) => {
    const { engine } = fakeEngine({ [text]: answer });
    const result = await pipeline.translate(text, { source: "eng_Latn", target, engine });
    expect(result.text).toBe(answer);
    expect(result.warnings).toBeUndefined();
  });

  it("translates a text holding lone surrogates through the window's engine, each lone half as U+FFFD", async () => {
    const { createNativeEngine } = await import("./engine/adapters");
    const sent: string[] = [];
    // As the host does, the fake refuses any text it cannot encode as UTF-8.
    const engine = createNativeEngine(async (_command, args) => {
      const text = String(args.text);
      encodeURIComponent(text);
      sent.push(text);
      return `ES ${text}`;
    });
    const result = await pipeline.translate("Bad \uD800 high, \uDC00 low. A pair 😀 stays.", { source: "eng_Latn", target: "spa_Latn", engine });
    expect(sent).toEqual(["Bad \uFFFD high, \uFFFD low.", "A pair 😀 stays."]);
    expect(result.text).toBe("ES Bad \uFFFD high, \uFFFD low. ES A pair 😀 stays.");
  });

  it("says so when the repeated-tail cut removes text", async () => {
    const answer = "The report covers sales figures for the region, the report covers sales figures for region.";
    const { engine } = fakeEngine(() => answer);
    const result = await pipeline.translate("Der Bericht umfasst die Verkaufszahlen der Region.", {
      source: "deu_Latn",
      target: "eng_Latn",
      engine,
    });
    expect(result.text).toBe("The report covers sales figures for the region.");
    expect(result.sentences[0].warnings[0].text).toMatch(/looped on this short text/);
  });
});

describe("repairs and what the source itself says", () => {
  const LOOPED = "the first draft looped on this short text — kept the clean part, check it";
  // An engine that answers the source as it is: every repair's shape stands in the source.
  it.each([
    ["C, C++"],
    ["Save as"],
    ["File, Files"],
    ["Welcome, welcome."],
    ["blah blah blah"],
    ["Open (advanced"],
    ["You must select at least {{ limit }} choice.|You must select at least {{ limit }} choices."],
  ])("%s comes back whole from an engine that copies it", async (text) => {
    const { engine } = fakeEngine((t) => t);
    const result = await run(text, { engine });
    expect(result.text).toBe(text);
    expect(result.warnings ?? []).not.toContain(LOOPED);
  });

  // The same drafts for sources without the repetition are still repaired.
  it.each([
    ["C", "C, C", "C."],
    ["Save", "Guardar para", "Guardar"],
    ["Welcome.", "Bienvenido, bienvenido.", "Bienvenido."],
    ["File", "Datei, Dateien", "Datei"],
  ])("%s drafted as %s is repaired to %s", async (source, draft, repaired) => {
    const { engine } = fakeEngine({ [source]: draft });
    const result = await run(source, { engine });
    expect(result.text).toBe(repaired);
    expect(result.warnings).toEqual([LOOPED]);
  });
});

describe("a long run that yields to the event loop", () => {
  // Long enough that planning and the finishing passes each outlast a slice many times over.
  const COUNT = 2000;
  const sentence = (i: number): string => {
    switch (i % 5) {
      case 0:
        return `Open the file ${i}.`;
      case 1:
        return `Now close the file ${i}.`;
      case 2:
        return `The report ${i} is ready.`;
      case 3:
        return "Press the red button.";
      default:
        return `Call the office ${i}.`;
    }
  };
  const text = Array.from({ length: COUNT }, (_, i) => sentence(i) + ((i + 1) % 25 === 0 ? "\n\n" : " ")).join("");
  // Formal German with an informal minority, one term translated two ways, a stray split in a
  // sentence that recurs, and memory hits: every whole-text pass has something to change.
  const answer = (masked: string): string => {
    const n = /\d+/.exec(masked)?.[0] ?? "";
    if (masked.startsWith("Open")) return `Öffnen Sie die Datei ${n}.`;
    if (masked.startsWith("Now")) {
      return Number(n) % 10 === 1 ? `Jetzt schließt du die Datei ${n}.` : `Jetzt schließen Sie die Datei ${n}.`;
    }
    if (masked.startsWith("The report")) {
      return Number(n) % 3 ? `Der Bericht ${n} ist fertig.` : `Die Meldung ${n} steht bereit.`;
    }
    if (masked.startsWith("Press")) return "Drücken Sie die rote. taste";
    return `Rufen Sie das Büro ${n} an.`;
  };
  const stored = Object.fromEntries(
    Array.from({ length: COUNT / 20 }, (_, k) => 20 * k + 4).map((i) => [sentence(i), `Ruf das Büro ${i} an.`]),
  );

  async function longRun(yieldToLoop?: () => Promise<void>) {
    const { tm } = fakeTm("eng_Latn", "deu_Latn", stored);
    const handed: string[] = [];
    const statuses: StatusEvent[] = [];
    const turns = { total: 0, beforeFirstCall: -1, atLastAnswer: 0 };
    let ticking = true;
    const tick = () => {
      turns.total++;
      if (ticking) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    const engine: EngineAdapter = {
      id: "fake-engine",
      where: "device",
      async translate(masked) {
        if (turns.beforeFirstCall < 0) turns.beforeFirstCall = turns.total;
        turns.atLastAnswer = turns.total;
        return answer(masked);
      },
    };
    const result = await run(text, {
      target: "deu_Latn",
      engine,
      tm,
      yieldToLoop,
      onStatus: (e) => statuses.push(e),
      onSentence: (s) => handed.push(JSON.stringify(s)),
    });
    ticking = false;
    const afterLastAnswer = turns.total - turns.atLastAnswer;
    return { result, handed, statuses, afterLastAnswer, beforeFirstCall: turns.beforeFirstCall };
  }

  it("hands over the same sentences, events and result as a run that does not yield", async () => {
    const plain = await longRun();
    let turns = 0;
    const yielding = await longRun(() => {
      turns++;
      return nextTurn();
    });
    expect(turns).toBeGreaterThan(0);
    expect(yielding.result).toEqual(plain.result);
    expect(yielding.handed).toEqual(plain.handed);
    expect(yielding.statuses).toEqual(plain.statuses);

    // The fixture reaches every pass: memory hits, twins, register, consistency and stray splits.
    const sentences = plain.result.sentences;
    expect(sentences[4]).toMatchObject({ text: "Ruf das Büro 4 an.", fromCache: true });
    expect(sentences[8]).toMatchObject({ text: "Drücken Sie die rote taste.", warnings: [] });
    expect(sentences[1].warnings.some((w) => w.text.includes("informal"))).toBe(true);
    expect(sentences[6].warnings.some((w) => w.text.includes("informal"))).toBe(false);
    expect(sentences.some((s) => s.warnings.some((w) => w.text.includes(`"report"`)))).toBe(true);
  });

  it("lets timers run while it plans before the first engine call and while it finishes after the last answer", async () => {
    // The engine answers at once, so without yielding the whole run is one stretch of microtasks.
    const { beforeFirstCall, afterLastAnswer, result } = await longRun(nextTurn);
    expect(result.sentences).toHaveLength(COUNT);
    expect(beforeFirstCall).toBeGreaterThan(0);
    expect(afterLastAnswer).toBeGreaterThan(0);
  });
});

describe("patterns of a run that yields", () => {
  it("compiles the patterns of the first sentence's pre-edits and checks in turns ahead of them", async () => {
    // Every pattern the pipeline makes goes through the RegExp constructor; the regexp engine
    // compiles a source and flags once and shares the result with every later copy.
    const log: string[] = [];
    const seen = new Set<string>();
    const Native = RegExp;
    const counting = new Proxy(Native, {
      construct(target, args, newTarget) {
        const made = Reflect.construct(target, args, newTarget) as RegExp;
        const key = `${made.source}/${made.flags}`;
        if (!seen.has(key)) log.push(`compile ${key}`);
        seen.add(key);
        return made;
      },
    });
    vi.stubGlobal("RegExp", counting);
    // Each slice is used up at once, so the run gives the loop a turn between any two steps.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    try {
      const engine: EngineAdapter = {
        id: "fake-engine",
        where: "device",
        async translate(masked) {
          log.push("engine");
          return masked.startsWith("You") ? "Sie dürfen die Datei nicht öffnen, bevor sie gespeichert ist." : "Danach schließen Sie das Fenster.";
        },
      };
      await run("You must not open the file until it is saved. Close the window afterwards.", {
        target: "deu_Latn",
        engine,
        yieldToLoop: () => {
          log.push("turn");
          return nextTurn();
        },
        onSentence: (s) => log.push(`sentence ${s.index}`),
      });
    } finally {
      vi.unstubAllGlobals();
    }
    // What runs in the task of the first engine call, and in the task that checks its draft.
    const stretchBefore = (entry: string) => {
      const end = log.indexOf(entry);
      return log.slice(log.lastIndexOf("turn", end) + 1, end);
    };
    const compiles = (entries: string[]) => entries.filter((e) => e.startsWith("compile "));
    expect(compiles(log).length).toBeGreaterThan(10);
    expect(compiles(stretchBefore("engine"))).toEqual([]);
    expect(compiles(stretchBefore("sentence 0"))).toEqual([]);
  });
});
