// @vitest-environment jsdom
// The Translate tab's term wiring: the pair glossary and forced terms make a run's glossary,
// the live term editor answers the pipeline between batches, and topic chips feed the next run.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { GlossaryEntry, SentenceResult, TranslateOptions, TranslateResult } from "../pipeline/index";
import type { TopicPack } from "./topics/topics";
import { MAIN_TEMPLATE } from "../main/templates";

const fakes = vi.hoisted(() => ({
  calls: [] as { text: string; options: TranslateOptions; finish: (result: TranslateResult) => void }[],
  called: undefined as undefined | (() => void),
  pairGlossary: [] as GlossaryEntry[],
  saved: [] as GlossaryEntry[],
  pack: undefined as TopicPack | undefined,
}));

vi.mock("../pipeline/index", async (original) => ({
  ...(await original<typeof import("../pipeline/index")>()),
  translate: (text: string, options: TranslateOptions) =>
    new Promise<TranslateResult>((resolve) => {
      fakes.calls.push({ text, options, finish: resolve });
      fakes.called?.();
    }),
  glossaryForPair: async () => fakes.pairGlossary,
  putGlossaryEntry: async (entry: GlossaryEntry) => {
    fakes.saved.push(entry);
  },
  getTmStore: () => undefined,
}));
vi.mock("./topics/topic-store", () => ({ getTopicPack: async () => fakes.pack, topicStore: { get: async () => fakes.pack, save: async () => {} } }));
vi.mock("../pipeline/stores/history-store", () => ({ addHistory: async () => {} }));

const { createTranslateTab, fillTranslatePickers } = await import("./translate-tab.view");

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const panelButton = (text: string) =>
  Array.from(document.querySelectorAll<HTMLButtonElement>("#live-terms button")).find((b) => b.textContent === text)!;

const sentence = (index: number, source: string, text: string): SentenceResult => ({
  index,
  source,
  text,
  engine: "test",
  fromCache: false,
  warnings: [],
});

/** Starts a run and resolves with the call the pipeline got. */
async function start(tab: ReturnType<typeof createTranslateTab>) {
  const called = new Promise<void>((resolve) => (fakes.called = resolve));
  const run = tab.runTranslation();
  await called;
  return { run, call: fakes.calls.at(-1)! };
}

beforeEach(() => {
  fakes.calls = [];
  fakes.saved = [];
  fakes.pairGlossary = [{ term: "river", translation: "Fluss", pair: "eng_Latn>deu_Latn" }];
  fakes.pack = {
    format: 1,
    topic: "finance",
    pair: "eng_Latn>deu_Latn",
    source: "wikidata",
    snapshot: "2026-01-01",
    entries: [
      { term: "bank", translation: "Bank", sub: "Banking" },
      { term: "loan", translation: "Darlehen", sub: "Banking" },
      { term: "river", translation: "Strom", sub: "x" },
    ],
  };
  localStorage.setItem("parlowen.app.topic", "finance");
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  window.requestAnimationFrame = (callback) => {
    callback(performance.now());
    return 0;
  };
  fillTranslatePickers(document);
});

describe("Translate tab terms", () => {
  it("hands the pipeline the editor's glossary and makes finished sentences clickable", async () => {
    const tab = createTranslateTab(document);
    byId<HTMLSelectElement>("from").value = "eng_Latn";
    byId<HTMLSelectElement>("to").value = "deu_Latn";
    const text = "The bank is by the river. The bank is old.";
    tab.setInput(text);
    const { run, call } = await start(tab);
    expect(call.options.glossary).toEqual(fakes.pairGlossary);
    expect(call.options.liveGlossary?.()).toBe(call.options.glossary);

    call.options.onStatus?.({ kind: "plan", total: 2, unique: 2, corrections: 0 });
    call.options.onSentence?.(sentence(0, "The bank is by the river.", "Die bank ist am Fluss."));
    call.options.onStatus?.({ kind: "stage", index: 0, stage: "done" });
    const first = document.querySelector<HTMLElement>("#result .lt-sentence")!;
    expect(first.textContent).toBe("Die bank ist am Fluss.");
    first.click();
    const [term, translation] = Array.from(document.querySelectorAll<HTMLInputElement>("#live-terms input"));
    term.value = "bank";
    translation.value = "Geldhaus";
    term.dispatchEvent(new Event("input"));
    panelButton("From here on").click();
    // The next batch sees a new list with the live term in front.
    const live = call.options.liveGlossary?.();
    expect(live).not.toBe(call.options.glossary);
    expect(live?.[0]).toEqual({ term: "bank", translation: "Geldhaus" });

    call.options.onSentence?.(sentence(1, "The bank is old.", "Die Geldhaus ist alt."));
    call.options.onStatus?.({ kind: "stage", index: 1, stage: "done" });
    call.finish({ text: "Die bank ist am Fluss. Die Geldhaus ist alt.", sentences: [], detected: "eng_Latn" });
    await run;

    // After the run the retro fix still reaches the result box.
    panelButton("Fix the ones above").click();
    expect(Array.from(document.querySelectorAll("#result .lt-sentence")).map((s) => s.textContent)).toEqual([
      "Die Geldhaus ist am Fluss.",
      "Die Geldhaus ist alt.",
    ]);
  });

  it("suggests the pack's terms not in the glossary, and a chip's term goes into the next run", async () => {
    const tab = createTranslateTab(document);
    byId<HTMLSelectElement>("from").value = "eng_Latn";
    byId<HTMLSelectElement>("to").value = "deu_Latn";
    const text = "The bank gave a loan near the river.";
    tab.setInput(text);
    const first = await start(tab);
    first.call.finish({ text: "Die Bank gab ein Darlehen am Fluss.", sentences: [], detected: "eng_Latn" });
    await first.run;
    await vi.waitUntil(() => document.querySelectorAll("#topic-chips .topic-chip").length > 0);
    const chips = () => Array.from(document.querySelectorAll<HTMLElement>("#topic-chips .topic-chip"));
    expect(chips().map((c) => c.firstElementChild?.textContent)).toEqual(["bank → Bank ", "loan → Darlehen "]);
    expect(byId("topic-chips").textContent).toContain("From the 📈 Business & Finance dictionary");

    chips()[1].querySelector("button")!.click();
    await vi.waitUntil(() => fakes.calls.length === 2);
    const second = fakes.calls[1];
    expect(second.options.glossary).toEqual([...fakes.pairGlossary, { term: "loan", translation: "Darlehen" }]);
    second.finish({ text: "Die Bank gab ein Darlehen am Fluss.", sentences: [], detected: "eng_Latn" });
    await vi.waitUntil(() => !tab.running && chips().length > 0);
    expect(chips().map((c) => c.firstElementChild?.textContent)).toEqual(["bank → Bank "]);

    // "Always" saves the term for the pair, then runs again.
    chips()[0].querySelectorAll("button")[1].click();
    await vi.waitUntil(() => fakes.calls.length === 3);
    expect(fakes.saved).toEqual([{ term: "bank", translation: "Bank", pair: "eng_Latn>deu_Latn" }]);
    fakes.calls[2].finish({ text: "x", sentences: [], detected: "eng_Latn" });
    await vi.waitUntil(() => !tab.running);

    // A new text drops the forced terms and the chips.
    tab.setInput("The loan again.");
    expect(byId("topic-chips").childElementCount).toBe(0);
    const third = await start(tab);
    expect(third.call.options.glossary).toEqual(fakes.pairGlossary);
    third.call.finish({ text: "x", sentences: [], detected: "eng_Latn" });
    await third.run;
  });
});
