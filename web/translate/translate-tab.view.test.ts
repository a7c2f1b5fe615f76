// @vitest-environment jsdom
// What a run of the Translate tab shows, with the pipeline replaced by one the test paces and
// frames that come only when the test gives them. When each change is drawn is the drawing
// machine's, tested on its own.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SentenceResult, TranslateOptions, TranslateResult } from "../pipeline/index";
import { MAIN_TEMPLATE } from "../main/templates";

const pipeline = vi.hoisted(() => ({
  calls: [] as { options: TranslateOptions; finish: (result: TranslateResult) => void }[],
  called: undefined as undefined | (() => void),
}));

vi.mock("../pipeline/index", async (original) => ({
  ...(await original<typeof import("../pipeline/index")>()),
  translate: (_text: string, options: TranslateOptions) =>
    new Promise<TranslateResult>((resolve) => {
      pipeline.calls.push({ options, finish: resolve });
      pipeline.called?.();
    }),
  glossaryForPair: async () => [],
  getTmStore: () => undefined,
}));
// The topic pack is looked up at a run's end; a test can hold it there.
const topicPack = vi.hoisted(() => ({ held: undefined as Promise<void> | undefined, asked: undefined as undefined | (() => void) }));
vi.mock("./topics/topic-store", async (original) => {
  const real = await original<typeof import("./topics/topic-store")>();
  return {
    ...real,
    getTopicPack: async (...args: Parameters<typeof real.getTopicPack>) => {
      topicPack.asked?.();
      await topicPack.held;
      return real.getTopicPack(...args);
    },
  };
});

const { SLOTS_PER_PART } = await import("./stream.view");
const { createTranslateTab, fillTranslatePickers } = await import("./translate-tab.view");

let frames: FrameRequestCallback[] = [];
/** Runs the frame callbacks asked for so far. */
const frame = () => {
  for (const callback of frames.splice(0)) callback(performance.now());
};

const SOURCES = ["The first sentence is here.", "The second one follows it.", "The third one ends the text."];

async function startRun(sources = SOURCES) {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  fillTranslatePickers(document);
  const tab = createTranslateTab(document);
  (document.getElementById("from") as HTMLSelectElement).value = "eng_Latn";
  (document.getElementById("to") as HTMLSelectElement).value = "deu_Latn";
  tab.setInput(sources.join(" "));
  const called = new Promise<void>((resolve) => (pipeline.called = resolve));
  const run = tab.runTranslation();
  await called;
  const { options, finish } = pipeline.calls.at(-1)!;
  const sentence = (index: number, text: string): SentenceResult => ({
    index,
    source: sources[index],
    text,
    engine: "test",
    fromCache: false,
    warnings: [],
  });
  return {
    run,
    finish,
    status: (event: Parameters<NonNullable<TranslateOptions["onStatus"]>>[0]) => options.onStatus?.(event),
    done: (index: number, text: string) => {
      options.onSentence?.(sentence(index, text));
      options.onStatus?.({ kind: "stage", index, stage: "done" });
    },
  };
}

const slots = () => Array.from(document.querySelectorAll<HTMLElement>("#result .cb-slot"));
const headline = () => document.querySelector("#run-status .cb-run__headline")?.textContent;

beforeEach(() => {
  frames = [];
  pipeline.calls = [];
  window.requestAnimationFrame = (callback) => frames.push(callback);
});

afterEach(async () => {
  // every run is ended, so no ticker outlives its test
  for (const { finish } of pipeline.calls) finish({ text: "", sentences: [], detected: "eng_Latn" });
});

describe("drawing a run", () => {
  it("draws the events between two frames once, in the next frame", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    for (const stage of ["drafting", "checking"] as const) run.status({ kind: "stage", index: 0, stage });
    run.status({ kind: "stage", index: 0, stage: "checking", step: "guards" });
    run.done(0, "Der erste Satz ist hier.");
    run.status({ kind: "stage", index: 1, stage: "drafting" });

    expect([headline(), slots()]).toEqual([undefined, []]);
    frame();
    expect(headline()).toBe("Translating sentence 2 of 3");
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Der erste Satz ist hier."],
      ["drafting", ""],
      ["queued", ""],
    ]);
  });

  it("keeps every slot element and leaves the others' content alone when one finishes", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    frame();
    const before = slots();
    const skeletons = before.map((s) => s.firstChild);

    run.done(1, "Der zweite folgt ihm.");
    frame();
    expect(slots()).toEqual(before);
    expect(before[0].firstChild).toBe(skeletons[0]);
    expect(before[2].firstChild).toBe(skeletons[2]);
    expect(before[1].textContent).toBe("Der zweite folgt ihm.");

    run.done(0, "Der erste Satz ist hier.");
    run.done(2, "Der dritte beendet den Text.");
    frame();
    expect(slots()).toEqual(before);
    expect(slots().map((s) => s.dataset.stage)).toEqual(["done", "done", "done"]);
  });

  it("ends with the final text drawn without waiting for a frame", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    run.done(0, "Eins");
    run.done(1, "Zwei");
    run.done(2, "Drei");
    frame();
    const first = slots()[0];
    // the finish pass gave the sentences their end marks
    run.finish({ text: "Eins. Zwei. Drei.", sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(slots()[0]).toBe(first);
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Eins."],
      ["done", "Zwei."],
      ["done", "Drei."],
    ]);
    expect(headline()).toMatch(/^Done · 3 sentences · \d+s$/);
    // a frame asked for during the run changes nothing once it is over
    const shown = document.getElementById("result-pane")!.innerHTML;
    frame();
    expect(document.getElementById("result-pane")!.innerHTML).toBe(shown);
  });

  it("shows the finished text when a frame comes before the run's end", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    ["Eins", "Zwei", "Drei"].forEach((text, i) => run.done(i, text));
    frame();
    let release = () => {};
    topicPack.held = new Promise((resolve) => (release = resolve));
    const asked = new Promise<void>((resolve) => (topicPack.asked = resolve));
    try {
      run.finish({ text: "Eins. Zwei. Drei.", sentences: [], detected: "eng_Latn" });
      // the run waits at its end with the finished text asked to be drawn in the next frame
      await asked;
      frame();
      expect(slots().map((s) => s.textContent)).toEqual(["Eins.", "Zwei.", "Drei."]);
      release();
      await run.run;
    } finally {
      topicPack.held = undefined;
      topicPack.asked = undefined;
      release();
    }
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Eins."],
      ["done", "Zwei."],
      ["done", "Drei."],
    ]);
    expect(headline()).toMatch(/^Done · 3 sentences · \d+s$/);
  });

  it.each([
    ["the text's own number of sentences leaves the slots as they are", 3],
    ["another number of sentences draws them all again", 4],
  ])("a plan of %s", async (_, total) => {
    const run = await startRun();
    frame();
    const before = slots();
    run.status({ kind: "plan", total, unique: total, corrections: 0 });
    frame();
    expect(slots().length).toBe(total);
    expect(slots().slice(0, 3)).toEqual(before);
  });

  it("ends a long run only once its last drawing, spread over turns, is in place", async () => {
    const sources = Array.from({ length: 3 * SLOTS_PER_PART + 7 }, (_, i) => `This is sentence number ${i + 1} of the long text.`);
    const run = await startRun(sources);
    run.status({ kind: "plan", total: sources.length, unique: sources.length, corrections: 0 });
    frame();
    sources.forEach((_, i) => run.done(i, `Satz ${i + 1} ist da`));
    // the finish pass gave every sentence its end mark
    const final = sources.map((_, i) => `Satz ${i + 1} ist da.`);
    run.finish({ text: final.join(" "), sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(slots().map((s) => s.textContent)).toEqual(final);
    expect((document.getElementById("translate") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("a window that composites in software", () => {
  const flagged = globalThis as { __PARLOWEN_SOFTWARE_COMPOSITING__?: boolean };
  beforeEach(() => {
    flagged.__PARLOWEN_SOFTWARE_COMPOSITING__ = true;
  });
  afterEach(() => {
    delete flagged.__PARLOWEN_SOFTWARE_COMPOSITING__;
  });

  it("draws a run that ends before its slots' frame whole at its end", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    frame();
    expect(slots()).toEqual([]);
    ["Eins.", "Zwei.", "Drei."].forEach((text, i) => run.done(i, text));
    run.finish({ text: "Eins. Zwei. Drei.", sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Eins."],
      ["done", "Zwei."],
      ["done", "Drei."],
    ]);
    expect(headline()).toMatch(/^Done · 3 sentences/);
  });
});

describe("a disposed tab", () => {
  const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
  const translateButton = () => byId<HTMLButtonElement>("translate");
  const input = () => byId<HTMLTextAreaElement>("input");
  it.each([
    ["a click on Translate starts a run", () => translateButton().click(), () => translateButton().disabled],
    [
      "Ctrl+Enter in the input starts a run",
      () => input().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true })),
      () => translateButton().disabled,
    ],
    ["a click on swap swaps the languages", () => byId("swap").click(), () => byId<HTMLSelectElement>("from").value === "deu_Latn"],
    [
      "typing sets the input's direction",
      () => {
        input().value = "مرحبا بالعالم";
        input().dispatchEvent(new Event("input", { bubbles: true }));
      },
      () => input().dir === "rtl",
    ],
  ])("no longer does anything where %s", async (_, act, acted) => {
    for (const disposed of [false, true]) {
      document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
      fillTranslatePickers(document);
      const tab = createTranslateTab(document);
      byId<HTMLSelectElement>("from").value = "eng_Latn";
      byId<HTMLSelectElement>("to").value = "deu_Latn";
      input().value = "The first sentence is here.";
      if (disposed) tab.dispose();
      const called = new Promise<void>((resolve) => (pipeline.called = resolve));
      act();
      expect(acted()).toBe(!disposed);
      // a run started here reaches the pipeline, where the end of the test finishes it
      if (tab.running) await called;
    }
  });
});
