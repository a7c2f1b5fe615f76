// @vitest-environment jsdom
// The microphone button with a speech service the test paces: a short press toggles, a long
// press records until release, and every outcome lands in the input or the error line.
import { beforeEach, describe, expect, it } from "vitest";
import { SPEECH_MODELS, type SpeechModelKey } from "../media/speech/speech-logic";
import { MAIN_TEMPLATE } from "../main/templates";
import { MIC_BLOCKED, MIC_MISSING, initVoiceInput, type Dictation, type Recording, type Transcript } from "./voice-input.view";
import { fillTranslatePickers } from "./translate-tab.view";

interface Paced {
  service: Dictation<SpeechModelKey>;
  started: string[];
  finishStop: (result: Transcript | Error) => void;
  stops: number;
  startFailure?: unknown;
  state: "installed" | "absent";
}

function pacedSpeech(): Paced {
  let finish: (result: Transcript | Error) => void = () => undefined;
  const paced: Paced = {
    started: [],
    stops: 0,
    state: "installed",
    finishStop: (result) => finish(result),
    service: {
      speechModelState: async () => paced.state,
      startRecording: async (hint?: string): Promise<Recording> => {
        if (paced.startFailure) throw paced.startFailure;
        paced.started.push(hint ?? "none");
        return {
          stop: () => {
            paced.stops += 1;
            return new Promise<Transcript>((resolve, reject) => {
              finish = (r) => (r instanceof Error ? reject(r) : resolve(r));
            });
          },
        };
      },
      installSpeechModel: async () => undefined,
    },
  };
  return paced;
}

const RECORDS = { canRecordVoice: true, preferredModel: SPEECH_MODELS.tiny };

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("voice input", () => {
  let clock = 0;
  let errors: string[];
  let runs: number;
  let speech: Paced;
  const mic = () => document.getElementById("mic") as HTMLButtonElement;
  const input = () => document.getElementById("input") as HTMLTextAreaElement;
  const pointer = (type: string) => mic().dispatchEvent(new MouseEvent(type, { button: 0, bubbles: true }));

  beforeEach(async () => {
    document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
    fillTranslatePickers(document);
    (document.getElementById("from") as HTMLSelectElement).value = "auto";
    clock = 0;
    errors = [];
    runs = 0;
    speech = pacedSpeech();
    await initVoiceInput({
      doc: document,
      support: RECORDS,
      speech: async () => speech.service,
      showError: (text) => errors.push(text),
      runTranslation: () => {
        runs += 1;
      },
      now: () => clock,
    });
  });

  async function pressFor(ms: number) {
    pointer("pointerdown");
    await settle();
    clock += ms;
    pointer("pointerup");
    await settle();
  }

  it("a 500 ms press starts recording and its release does not stop; a second press transcribes", async () => {
    await pressFor(500);
    expect(mic().classList.contains("recording")).toBe(true);
    expect(mic().getAttribute("aria-label")).toBe("Stop and transcribe");
    expect(speech.stops).toBe(0);
    expect(speech.started).toEqual(["none"]);

    input().value = "Already here.  ";
    await pressFor(100);
    expect(mic().getAttribute("aria-busy")).toBe("true");
    speech.finishStop({ text: "Hola a todos", detectedFlores: "spa_Latn" });
    await settle();
    expect(input().value).toBe("Already here. Hola a todos");
    expect((document.getElementById("from") as HTMLSelectElement).value).toBe("spa_Latn");
    expect(runs).toBe(1);
    expect(mic().textContent).toBe("🎤");
  });

  it("a press held 600 ms or more records until release, then transcribes", async () => {
    await pressFor(700);
    expect(speech.stops).toBe(1);
    speech.finishStop({ text: "", detectedFlores: null });
    await settle();
    expect(errors.at(-1)).toBe("No speech was detected — nothing was transcribed.");
    expect(runs).toBe(0);
  });

  it("hands the source language as a hint when one is chosen", async () => {
    (document.getElementById("from") as HTMLSelectElement).value = "nob_Latn";
    await pressFor(100);
    expect(speech.started).toEqual(["nb"]);
  });

  it.each([
    [Object.assign(new Error("denied"), { name: "NotAllowedError" }), MIC_BLOCKED],
    [Object.assign(new Error("none"), { name: "NotFoundError" }), MIC_MISSING],
    [new Error("recorder broke"), "Voice input could not start: recorder broke"],
  ])("shows why recording could not start (%s)", async (failure, message) => {
    speech.startFailure = failure;
    await pressFor(100);
    expect(errors.at(-1)).toBe(message);
    expect(mic().classList.contains("recording")).toBe(false);
  });

  it("explains a failed transcription and returns to idle", async () => {
    await pressFor(100);
    await pressFor(100);
    speech.finishStop(new Error("speech model download for config.json returned an HTML page — the model host is misrouted"));
    await settle();
    expect(errors.at(-1)).toMatch(/^On-device transcription failed\. ./);
    expect(mic().textContent).toBe("🎤");
  });
});

describe("voice input without the model", () => {
  it("offers the install instead of recording", async () => {
    document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
    fillTranslatePickers(document);
    const speech = pacedSpeech();
    speech.state = "absent";
    await initVoiceInput({ doc: document, support: RECORDS, speech: async () => speech.service, showError: () => undefined, runTranslation: () => undefined });
    document.getElementById("mic")!.dispatchEvent(new MouseEvent("pointerdown", { button: 0, bubbles: true }));
    expect(document.getElementById("stt-install")!.classList.contains("visible")).toBe(true);
    expect(document.getElementById("stt-install-btn")!.textContent).toBe("Install voice input (~154 MB)");
    expect(speech.started).toEqual([]);
  });
});

describe("voice input before the speech service", () => {
  const mic = () => document.getElementById("mic") as HTMLButtonElement;

  beforeEach(() => {
    document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
    fillTranslatePickers(document);
  });

  it("draws the button at once and records once the service has come", async () => {
    const speech = pacedSpeech();
    let deliver: (service: Dictation<SpeechModelKey>) => void = () => undefined;
    const arriving = new Promise<Dictation<SpeechModelKey>>((resolve) => (deliver = resolve));
    const ready = initVoiceInput({ doc: document, support: RECORDS, speech: () => arriving, showError: () => undefined, runTranslation: () => undefined });
    expect(mic().classList.contains("visible")).toBe(true);
    expect([mic().textContent, mic().getAttribute("aria-label")]).toEqual(["🎤", "Start voice input"]);

    deliver(speech.service);
    await ready;
    mic().dispatchEvent(new MouseEvent("pointerdown", { button: 0, bubbles: true }));
    await settle();
    expect(speech.started).toEqual(["none"]);
  });

  it("leaves the button hidden and never loads the service where voice cannot be recorded", async () => {
    let asked = 0;
    const speech = pacedSpeech();
    const result = await initVoiceInput({
      doc: document,
      support: { ...RECORDS, canRecordVoice: false },
      speech: async () => {
        asked += 1;
        return speech.service;
      },
      showError: () => undefined,
      runTranslation: () => undefined,
    });
    expect(result).toBeUndefined();
    expect(mic().classList.contains("visible")).toBe(false);
    expect(asked).toBe(0);
  });
});
