// @vitest-environment jsdom
// A run of the Translate tab with the pipeline replaced by one the test paces and frames
// that come only when the test gives them.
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
vi.mock("./stream.view", async (original) => {
  const real = await original<typeof import("./stream.view")>();
  return { ...real, renderStream: vi.fn(real.renderStream) };
});
vi.mock("../ui/run-status.view", async (original) => {
  const real = await original<typeof import("../ui/run-status.view")>();
  return { ...real, renderRunStatus: vi.fn(real.renderRunStatus) };
});

const { SLOTS_PER_PART, renderStream } = await import("./stream.view");
const { renderRunStatus } = await import("../ui/run-status.view");
const { createTranslateTab, fillTranslatePickers } = await import("./translate-tab.view");

let frames: FrameRequestCallback[] = [];
/** Runs the frame callbacks asked for so far. */
const frame = () => {
  for (const callback of frames.splice(0)) callback(performance.now());
};

// The page's clock and timers, moved together by the test.
let clock = 0;
const useFakeClock = () => {
  clock = 1000;
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
};
const pass = (ms: number) => {
  clock += ms;
  vi.advanceTimersByTime(ms);
};

const SOURCES = ["The first sentence is here.", "The second one follows it.", "The third one ends the text."];
const LONG = Array.from({ length: 60 }, (_, i) => `This is sentence number ${i + 1} of the long text.`);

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
  vi.mocked(renderRunStatus).mockClear();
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

    expect(frames.length).toBe(1);
    expect(renderRunStatus).not.toHaveBeenCalled();
    frame();
    expect(renderRunStatus).toHaveBeenCalledTimes(1);
    expect(headline()).toBe("Translating sentence 2 of 3");
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Der erste Satz ist hier."],
      ["drafting", ""],
      ["queued", ""],
    ]);

    // nothing changed: no frame is asked for and nothing is drawn
    frame();
    expect(frames.length).toBe(0);
    expect(renderRunStatus).toHaveBeenCalledTimes(1);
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
    // a frame asked for during the run draws nothing once it is over
    const calls = vi.mocked(renderRunStatus).mock.calls.length;
    frame();
    expect(vi.mocked(renderRunStatus).mock.calls.length).toBe(calls);
  });
  it("draws the ended run's slots whole once when a frame comes before its end", async () => {
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    ["Eins", "Zwei", "Drei"].forEach((text, i) => run.done(i, text));
    frame();
    let release = () => {};
    topicPack.held = new Promise((resolve) => (release = resolve));
    const asked = new Promise<void>((resolve) => (topicPack.asked = resolve));
    try {
      vi.mocked(renderStream).mockClear();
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
    expect(vi.mocked(renderStream).mock.calls.filter((call) => call[2] === undefined)).toHaveLength(1);
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Eins."],
      ["done", "Zwei."],
      ["done", "Drei."],
    ]);
    expect(headline()).toMatch(/^Done · 3 sentences · \d+s$/);
  });

  it.each([
    ["the text's own number of sentences leaves the slots as they are", 3, false],
    ["another number of sentences draws them all again", 4, true],
  ])("a plan of %s", async (_, total, whole) => {
    const run = await startRun();
    frame();
    const before = slots();
    vi.mocked(renderStream).mockClear();
    run.status({ kind: "plan", total, unique: total, corrections: 0 });
    frame();
    expect(vi.mocked(renderStream).mock.calls.map((call) => call[2] === undefined)).toEqual([whole]);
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

describe("a result whose layout is slow", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("draws a long run's progress at most every tenth of a second, and forces the layout of a fast result only every eighth drawing", async () => {
    useFakeClock();
    const run = await startRun(LONG);
    let layouts = 0;
    Object.defineProperty(document.getElementById("result")!, "offsetHeight", {
      get: () => {
        layouts++;
        return 0;
      },
    });
    run.status({ kind: "plan", total: 60, unique: 60, corrections: 0 });
    frame();
    // a long text's status comes alone; its slots follow in the very next frame
    expect([headline(), slots().length, layouts, frames.length]).toEqual(["Translating sentence 1 of 60", 0, 0, 1]);
    frame();
    expect([slots().length, layouts]).toEqual([SLOTS_PER_PART, 1]);
    run.done(0, "Satz 1.");
    // the last drawing was just now: the frame is asked for a tenth of a second after it
    expect(frames.length).toBe(0);
    pass(99);
    expect(frames.length).toBe(0);
    pass(1);
    frame();
    expect([headline(), slots()[0].textContent]).toEqual(["Translating sentence 2 of 60", "Satz 1."]);
    for (let i = 1; i < 16; i++) {
      run.done(i, `Satz ${i + 1}.`);
      pass(100);
      frame();
      expect(slots()[i].textContent).toBe(`Satz ${i + 1}.`);
    }
    expect(layouts).toBe(3);
  });

  it("draws the status every frame and the slots again only after four times the layout", async () => {
    useFakeClock();
    const run = await startRun(LONG);
    // every layout of the result takes 100 ms
    let layouts = 0;
    Object.defineProperty(document.getElementById("result")!, "offsetHeight", {
      get: () => {
        layouts++;
        clock += 100;
        return 0;
      },
    });
    run.status({ kind: "plan", total: 60, unique: 60, corrections: 0 });
    frame();
    frame();
    run.done(0, "Der erste Satz ist hier.");
    frame();
    expect(headline()).toBe("Translating sentence 2 of 60");
    expect(slots()[0].dataset.stage).toBe("queued");

    pass(399);
    frame();
    expect(slots()[0].dataset.stage).toBe("queued");
    pass(1);
    frame();
    expect([slots()[0].dataset.stage, slots()[0].textContent]).toEqual(["done", "Der erste Satz ist hier."]);

    // the end of the run is drawn at once, whatever the last layout cost, and its layout is
    // left to the frame: no drawing follows that it would pace
    for (let i = 1; i < 60; i++) run.done(i, `Satz ${i + 1}.`);
    const laidOut = layouts;
    run.finish({ text: ["Der erste Satz ist hier.", ...LONG.slice(1).map((_, i) => `Satz ${i + 2}.`)].join(" "), sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(slots().every((s) => s.dataset.stage === "done")).toBe(true);
    expect(slots()[59].textContent).toBe("Satz 60.");
    expect(layouts).toBe(laidOut);
  });
});

describe("a window that composites in software", () => {
  const flagged = globalThis as { __PARLOWEN_SOFTWARE_COMPOSITING__?: boolean };
  beforeEach(() => {
    flagged.__PARLOWEN_SOFTWARE_COMPOSITING__ = true;
  });
  afterEach(() => {
    delete flagged.__PARLOWEN_SOFTWARE_COMPOSITING__;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("draws the run's first change in the next frame and later ones a quarter second after the last drawing", async () => {
    useFakeClock();
    const run = await startRun();
    run.status({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    expect(frames.length).toBe(1);
    frame();
    expect(headline()).toBe("Translating sentence 1 of 3");
    // the status comes alone; the slots follow in the very next frame, whatever the pace
    expect(slots()).toEqual([]);
    expect(frames.length).toBe(1);
    frame();
    expect(slots().map((s) => s.dataset.stage)).toEqual(["queued", "queued", "queued"]);

    clock += 100;
    run.done(0, "Der erste Satz ist hier.");
    run.status({ kind: "stage", index: 1, stage: "drafting" });
    // no frame yet: the last drawing was only 100 ms ago
    expect(frames.length).toBe(0);
    pass(149);
    expect(frames.length).toBe(0);
    pass(1);
    expect(frames.length).toBe(1);
    frame();
    expect(headline()).toBe("Translating sentence 2 of 3");
    expect(slots().map((s) => [s.dataset.stage, s.textContent])).toEqual([
      ["done", "Der erste Satz ist hier."],
      ["drafting", ""],
      ["queued", ""],
    ]);

    // long after the last drawing a change is drawn in the next frame again
    clock += 1000;
    run.done(1, "Der zweite folgt ihm.");
    expect(frames.length).toBe(1);
    frame();
    expect(slots()[1].textContent).toBe("Der zweite folgt ihm.");

    // the end of the run is drawn at once
    clock += 10;
    run.done(2, "Der dritte beendet den Text.");
    run.finish({ text: "Der erste Satz ist hier. Der zweite folgt ihm. Der dritte beendet den Text.", sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(slots().map((s) => s.dataset.stage)).toEqual(["done", "done", "done"]);
    expect(slots()[2].textContent).toBe("Der dritte beendet den Text.");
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
