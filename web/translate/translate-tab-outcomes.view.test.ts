// @vitest-environment jsdom
// How a run of the Translate tab ends (a final text that splits differently, a failure, a
// Stop) and the Swap button, with the pipeline replaced by one the test settles.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SentenceResult, TranslateOptions, TranslateResult } from "../pipeline/index";
import { MAIN_TEMPLATE } from "../main/templates";

const pipeline = vi.hoisted(() => ({
  calls: [] as { options: TranslateOptions; finish: (result: TranslateResult) => void; fail: (error: unknown) => void }[],
}));

vi.mock("../pipeline/index", async (original) => ({
  ...(await original<typeof import("../pipeline/index")>()),
  translate: (_text: string, options: TranslateOptions) =>
    new Promise<TranslateResult>((resolve, reject) => {
      // like the real pipeline, a Stop ends the run with an abort
      (options.signal as AbortSignal | undefined)?.addEventListener("abort", () =>
        reject(new DOMException("The run was stopped", "AbortError")),
      );
      pipeline.calls.push({ options, finish: resolve, fail: reject });
    }),
  glossaryForPair: async () => [],
  getTmStore: () => undefined,
}));

const { createTranslateTab, fillTranslatePickers } = await import("./translate-tab.view");

const SOURCES = ["The first sentence is here.", "The second one follows it.", "The third one ends the text."];
const PLACEHOLDER = "Translation appears here";

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const picker = (id: "from" | "to") => byId<HTMLSelectElement>(id);

function setup() {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  fillTranslatePickers(document);
  const tab = createTranslateTab(document);
  picker("from").value = "eng_Latn";
  picker("to").value = "deu_Latn";
  return tab;
}

async function startRun() {
  const tab = setup();
  tab.setInput(SOURCES.join(" "));
  const run = tab.runTranslation();
  await vi.waitFor(() => expect(pipeline.calls).toHaveLength(1));
  const { options, finish, fail } = pipeline.calls[0];
  options.onStatus?.({ kind: "plan", total: 3, unique: 3, corrections: 0 });
  const sentence = (index: number, text: string): SentenceResult => ({
    index,
    source: SOURCES[index],
    text,
    engine: "test",
    fromCache: false,
    warnings: [],
  });
  return {
    run,
    finish,
    fail,
    stage: (index: number, stage: "drafting" | "checking") => options.onStatus?.({ kind: "stage", index, stage }),
    done: (index: number, text: string) => {
      options.onSentence?.(sentence(index, text));
      options.onStatus?.({ kind: "stage", index, stage: "done" });
    },
  };
}

const box = () => ({
  text: byId("result").textContent,
  placeholder: byId("result").classList.contains("placeholder"),
  slots: Array.from(document.querySelectorAll<HTMLElement>("#result .cb-slot")).map((s) => [s.dataset.stage, s.textContent]),
});
const headline = () => document.querySelector("#run-status .cb-run__headline")?.textContent;
const error = () => (byId("error").classList.contains("visible") ? byId("error").textContent : null);

beforeEach(() => {
  pipeline.calls = [];
});

describe("the end of a run", () => {
  it("replaces the slots whole with a final text that splits into another number of sentences", async () => {
    const run = await startRun();
    run.done(0, "Der erste Satz ist hier.");
    run.done(1, "Der zweite folgt ihm.");
    run.done(2, "Der dritte beendet den Text.");
    const final = "Der erste Satz ist hier und der zweite folgt ihm. Der dritte beendet den Text.";
    run.finish({ text: final, sentences: [], detected: "eng_Latn" });
    await run.run;
    expect(box()).toEqual({ text: final, placeholder: false, slots: [] });
    expect(headline()).toMatch(/^Done · 3 sentences · \d+s$/);
  });

  it("keeps the finished sentences when the engine fails after them, and shows the failure", async () => {
    const run = await startRun();
    run.done(0, "Der erste Satz ist hier.");
    run.done(1, "Der zweite folgt ihm.");
    run.stage(2, "drafting");
    await vi.waitFor(() => expect(box().slots.filter(([stage]) => stage === "done")).toHaveLength(2));
    vi.spyOn(console, "error").mockImplementation(() => {});
    run.fail(new Error("engine crashed"));
    await run.run;
    const end = box();
    expect(end.placeholder).toBe(false);
    expect(end.slots.slice(0, 2)).toEqual([
      ["done", "Der erste Satz ist hier."],
      ["done", "Der zweite folgt ihm."],
    ]);
    expect(end.text).not.toContain(PLACEHOLDER);
    expect(error()).toMatch(/^The translation engine stopped unexpectedly\./);
    expect(headline()).toBe("Translation failed");
    expect(byId<HTMLButtonElement>("translate").disabled).toBe(false);
  });

  it("shows a failed run's error without the warnings of the run before it", async () => {
    const tab = setup();
    tab.setInput("One sentence here.");
    const first = tab.runTranslation();
    await vi.waitFor(() => expect(pipeline.calls).toHaveLength(1));
    pipeline.calls[0].finish({ text: "Ein Satz hier.", sentences: [], detected: "eng_Latn", warnings: ["a number may have changed"] });
    await first;
    expect(Array.from(document.querySelectorAll("#warnings p"), (p) => p.textContent)).toEqual(["⚠ a number may have changed"]);

    vi.spyOn(console, "error").mockImplementation(() => {});
    const second = tab.runTranslation();
    await vi.waitFor(() => expect(pipeline.calls).toHaveLength(2));
    pipeline.calls[1].fail(new Error("engine crashed"));
    await second;
    expect(error()).toMatch(/^The translation engine stopped unexpectedly\./);
    expect(document.querySelectorAll("#warnings p")).toHaveLength(0);
    expect(byId("warnings").classList.contains("visible")).toBe(false);
  });

  it.each([
    [
      "auto",
      "Auto-detect took this text for Basque, and this engine cannot translate Basque into French. If it is not, pick its language as the source. Pick one of the pairs this engine has: Basque → English.",
    ],
    ["eus_Latn", "This engine cannot translate between these two languages. Pick one of the pairs this engine has: Basque → English."],
  ])("from %s, explains a pair the engine refuses", async (from, shown) => {
    const tab = setup();
    picker("from").value = from;
    picker("to").value = "fra_Latn";
    tab.setInput("Gaur ez dut denborarik, baina bihar deituko dizut.");
    const run = tab.runTranslation();
    await vi.waitFor(() => expect(pipeline.calls).toHaveLength(1));
    vi.spyOn(console, "error").mockImplementation(() => {});
    pipeline.calls[0].fail(new Error("translate engine failed: unsupported language pair: eus_Latn → fra_Latn (installed: eus_Latn → eng_Latn)"));
    await run;
    expect(error()).toBe(shown);
  });

  it("goes back to the placeholder on a Stop before any sentence finished", async () => {
    const run = await startRun();
    run.stage(0, "drafting");
    expect(byId("stop").hidden).toBe(false);
    byId("stop").click();
    await run.run;
    expect(box()).toEqual({ text: PLACEHOLDER, placeholder: true, slots: [] });
    expect(headline()).toBe("Stopped · 0 of 3 sentences kept");
    expect(error()).toBeNull();
    expect(byId("stop").hidden).toBe(true);
  });
});

describe("Swap", () => {
  const cases: { name: string; from: string; shown?: string; expected: { from: string; to: string; input: string; box: string; placeholder: boolean } }[] = [
    {
      name: "exchanges the pickers and moves a shown translation into the input",
      from: "eng_Latn",
      shown: "Hallo Welt.",
      expected: { from: "deu_Latn", to: "eng_Latn", input: "Hallo Welt.", box: PLACEHOLDER, placeholder: true },
    },
    {
      name: "exchanges only the pickers while the box holds its placeholder",
      from: "eng_Latn",
      expected: { from: "deu_Latn", to: "eng_Latn", input: "Hello world.", box: PLACEHOLDER, placeholder: true },
    },
    {
      name: "does nothing while the source is Auto-detect",
      from: "auto",
      shown: "Hallo Welt.",
      expected: { from: "auto", to: "deu_Latn", input: "Hello world.", box: "Hallo Welt.", placeholder: false },
    },
  ];
  it.each(cases)("$name", ({ from, shown, expected }) => {
    const tab = setup();
    picker("from").value = from;
    tab.setInput("Hello world.");
    tab.setResult(shown ?? "");
    byId("swap").click();
    expect({
      from: picker("from").value,
      to: picker("to").value,
      input: byId<HTMLTextAreaElement>("input").value,
      box: byId("result").textContent,
      placeholder: byId("result").classList.contains("placeholder"),
    }).toEqual(expected);
  });
});
