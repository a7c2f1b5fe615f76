// @vitest-environment jsdom
// The Speak button: shown after a run into a language with a system voice, speaking and
// stopping the translation, with only the latest voice check deciding.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TranslateResult } from "../pipeline/index";
import type { SystemSpeech } from "./system-speech";
import { MAIN_TEMPLATE } from "../main/templates";

vi.mock("../pipeline/index", async (original) => ({
  ...(await original<typeof import("../pipeline/index")>()),
  translate: async (text: string): Promise<TranslateResult> => ({ text: `«${text}»`, sentences: [], detected: "eng_Latn" }),
  glossaryForPair: async () => [],
  getTmStore: () => undefined,
}));
vi.mock("../pipeline/stores/history-store", () => ({ addHistory: async () => undefined }));

const { createTranslateTab, fillTranslatePickers } = await import("./translate-tab.view");

/** System speech whose voice checks the test answers one by one. */
function fakeSpeech(voicesFor: string[]) {
  const checks: { tag: string; answer: (has: boolean) => void }[] = [];
  const spoken: { text: string; tag: string; onState: (on: boolean) => void }[] = [];
  let stops = 0;
  const speech: SystemSpeech = {
    canSpeak: () => true,
    systemVoices: async () => [],
    hasVoiceFor: (tag) =>
      new Promise<boolean>((resolve) => {
        checks.push({ tag, answer: resolve });
        if (voicesFor.includes(tag)) resolve(true);
      }),
    speak: async (text, tag, onState) => void spoken.push({ text, tag, onState }),
    stopSpeaking: () => void (stops += 1),
  };
  return { speech, checks, spoken, stops: () => stops };
}

const speak = () => document.getElementById("speak") as HTMLButtonElement;
const shown = () => speak().classList.contains("visible");
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function mount(voicesFor: string[], target: string) {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  fillTranslatePickers(document);
  const fake = fakeSpeech(voicesFor);
  const tab = createTranslateTab(document, fake.speech);
  (document.getElementById("from") as HTMLSelectElement).value = "eng_Latn";
  (document.getElementById("to") as HTMLSelectElement).value = target;
  return { tab, ...fake };
}

beforeEach(() => {
  window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 0) as unknown as number;
});

describe("the Speak button", () => {
  it("shows after a run into a language with a voice, speaks the translation and stops on a second press", async () => {
    const { tab, spoken, checks, stops } = mount(["de"], "deu_Latn");
    expect(shown()).toBe(false);
    tab.setInput("Hello there.");
    await tab.runTranslation();
    await settle();
    expect(checks.at(-1)?.tag).toBe("de");
    expect(shown()).toBe(true);

    speak().click();
    expect(spoken).toHaveLength(1);
    expect(spoken[0]).toMatchObject({ text: "«Hello there.»", tag: "de" });
    spoken[0].onState(true);
    expect(speak().textContent).toBe("◼");
    expect(speak().getAttribute("aria-label")).toBe("Stop speaking");
    expect(speak().getAttribute("aria-pressed")).toBe("true");

    const before = stops();
    speak().click();
    expect(stops()).toBe(before + 1);
    expect(spoken).toHaveLength(1);
    expect(speak().textContent).toBe("🔊");
    expect(speak().title).toBe("Speak (system voice)");
  });

  it("stays hidden into a language without a voice, and for an empty result", async () => {
    const { tab, checks } = mount([], "jpn_Jpan");
    tab.setInput("Hello.");
    await tab.runTranslation();
    checks.at(-1)?.answer(false);
    await settle();
    expect(checks.at(-1)?.tag).toBe("ja");
    expect(shown()).toBe(false);

    const count = checks.length;
    tab.setResult("");
    await settle();
    expect(checks).toHaveLength(count);
    expect(shown()).toBe(false);
  });

  it("lets only the latest voice check decide", async () => {
    const { tab, checks } = mount([], "deu_Latn");
    tab.setResult("Erstens.");
    tab.setResult("Zweitens.");
    expect(checks).toHaveLength(2);
    checks[1].answer(false);
    checks[0].answer(true);
    await settle();
    expect(shown()).toBe(false);
  });
});
