// The Translate tab: the pickers, the input, and one run at a time from the input to the
// result box, drawn sentence by sentence with its progress, warnings and errors.

import {
  LANGUAGES,
  addHistory,
  cleanOcrText,
  floresToBcp47,
  getTmStore,
  glossaryForPair,
  isAbortError,
  nativeEngine,
  nextTurn,
  putGlossaryEntry,
  Slices,
  translate,
  type GlossaryEntry,
} from "../pipeline/index";
import { createSystemSpeech, type SpeechHost, type SystemSpeech } from "./system-speech";
import { describeTranslationError, errorMessage } from "../ui/errors";
import { createLiveTermEditor, type LiveTermEditor } from "./live-terms.view";
import { firstReachableTarget, refusedPair } from "./launch-target";
import { hasStoredTarget, loadPrefs, savePrefs } from "../ui/prefs";
import { fillLanguageOptions } from "../ui/prefs.view";
import { RunProgress } from "../ui/progress";
import { renderStream, streamDrawn, type StreamSpread } from "./stream.view";
import { byId } from "../ui/dom.view";
import { renderRunStatus } from "../ui/run-status.view";
import { FramePacer, RunDrawing, type FrameClock } from "./run-drawing";
import { paragraphSeparator, paragraphSplitSteps, runChipText, textDirection } from "./text-logic";
import { getTopicPack } from "./topics/topic-store";
import { glossaryWithForced, topicSuggestions } from "./topics/topic-terms";
import { initTopicPicker, renderTopicChips } from "./topics/topics.view";

/** The quality tier of every run in this window. */
export const RUN_TIER = "best";

const PLACEHOLDER = "Translation appears here";

/** The Speak button's text, label and title while speaking and while not. */
export const SPEAK_LABELS = Object.freeze({
  speaking: { text: "◼", label: "Stop speaking", title: "Stop speaking" },
  idle: { text: "🔊", label: "Speak this translation aloud", title: "Speak (system voice)" },
});

export interface TranslateTab {
  runTranslation(): Promise<void>;
  setResult(text: string): void;
  showWarnings(warnings: readonly string[]): void;
  showError(text: string): void;
  swap(): void;
  focusInput(): void;
  /** Puts a text from outside (hotkey, scan, history) into the input as if typed. */
  setInput(text: string): void;
  setLanguages(source: string | undefined, target: string | undefined): void;
  onDaemonState(payload: unknown): void;
  onHotkeyText(payload: unknown): void;
  onOcrText(payload: unknown): void;
  onOcrError(payload: unknown): void;
  readonly running: boolean;
  /** Removes the tab's listeners. */
  dispose(): void;
}

function hasOption(select: HTMLSelectElement, value: string | undefined): value is string {
  return value !== undefined && Array.from(select.options).some((o) => o.value === value);
}

function nameOf(code: string): string {
  return LANGUAGES.find((l) => l.flores === code)?.nameEn ?? code;
}

function isRtl(code: string): boolean {
  return LANGUAGES.find((l) => l.flores === code)?.rtl ?? false;
}

/** Fills the pickers and applies the launch languages (start-up step 2). */
export function fillTranslatePickers(doc: Document = document): void {
  const from = byId<HTMLSelectElement>(doc, "from");
  const to = byId<HTMLSelectElement>(doc, "to");
  fillLanguageOptions(from, true, "Auto-detect");
  fillLanguageOptions(to, false);
  const prefs = loadPrefs();
  from.value = hasOption(from, prefs.defaultSource) ? prefs.defaultSource : "auto";
  to.value = hasOption(to, prefs.defaultTarget) ? prefs.defaultTarget : (LANGUAGES.find((l) => l.flores !== "eng_Latn")?.flores ?? "eng_Latn");
}

/** Runs a pass over a whole text in slices, with a turn of the event loop between them. */
const inSlices = <T>(steps: Generator<void, T>): Promise<T> => new Slices(nextTurn).run(steps);

/** The window's frames and timers, for the drawing of the tab's runs. */
function frameClock(doc: Document): FrameClock {
  const view = doc.defaultView;
  return {
    // A timer where the window gives no frames.
    requestFrame:
      view && typeof view.requestAnimationFrame === "function"
        ? (work) => void view.requestAnimationFrame(() => work())
        : (work) => void setTimeout(work, 16),
    after: (ms, work) => {
      const timer = setTimeout(work, ms);
      return () => clearTimeout(timer);
    },
    now: () => performance.now(),
  };
}

/**
 * The parts of a long result's whole drawing come a turn of the event loop apart: each is a
 * task of its own, with frames and input in between, and the whole is not held to the frame
 * rate, which a bare X server keeps at a few frames a second.
 */
const spreadOverTurns: StreamSpread = { later: (work) => void nextTurn().then(work) };

export function createTranslateTab(
  doc: Document = document,
  speech: SystemSpeech = createSystemSpeech((doc.defaultView ?? window) as unknown as SpeechHost),
): TranslateTab {
  const from = byId<HTMLSelectElement>(doc, "from");
  const to = byId<HTMLSelectElement>(doc, "to");
  const input = byId<HTMLTextAreaElement>(doc, "input");
  const result = byId<HTMLElement>(doc, "result");
  const resultPane = byId<HTMLElement>(doc, "result-pane");
  const runStatus = byId<HTMLElement>(doc, "run-status");
  const warnings = byId<HTMLElement>(doc, "warnings");
  const error = byId<HTMLElement>(doc, "error");
  const translateButton = byId<HTMLButtonElement>(doc, "translate");
  const stopButton = byId<HTMLButtonElement>(doc, "stop");
  const chip = byId<HTMLElement>(doc, "chip");
  const chipText = byId<HTMLElement>(doc, "chip-text");
  const ocrNote = byId<HTMLElement>(doc, "ocr-note");
  const speakButton = byId<HTMLButtonElement>(doc, "speak");
  const topicSelect = byId<HTMLSelectElement>(doc, "topic");
  const topicBar = byId<HTMLElement>(doc, "topic-ask");
  const topicChips = byId<HTMLElement>(doc, "topic-chips");
  const liveTermsPanel = byId<HTMLElement>(doc, "live-terms");

  const pacer = new FramePacer(frameClock(doc));
  const listening = new AbortController();
  const { signal } = listening;
  let running = false;
  let fromScreenshot = false;
  let current: { progress: RunProgress; controller: AbortController } | undefined;
  // Terms the user forced into the next runs of this text, by their lower-cased term.
  const forcedTerms = new Map<string, GlossaryEntry>();
  let editor: LiveTermEditor | undefined;
  // The default target of a profile that stores none, until the user picks one.
  let launchTarget = hasStoredTarget() ? undefined : to.value;
  // Said once, in the status line of the run that went into another target than the launch one.
  let retargetNote: string | undefined;
  to.addEventListener("change", () => (launchTarget = undefined), { signal });

  const forgetEditor = () => {
    editor?.close();
    editor = undefined;
  };

  const forceTerm = (term: string, translation: string) => {
    forcedTerms.set(term.trim().toLowerCase(), { term: term.trim(), translation: translation.trim() });
  };

  const onInputChanged = () => {
    input.dir = textDirection(input.value);
    forcedTerms.clear();
    topicChips.replaceChildren();
  };

  const setInput = (text: string) => {
    input.value = text;
    onInputChanged();
  };

  const showError = (text: string) => {
    error.textContent = text;
    error.classList.toggle("visible", text !== "");
  };

  const showWarnings = (list: readonly string[]) => {
    warnings.replaceChildren(
      ...list.map((warning) => {
        const line = doc.createElement("p");
        line.textContent = `⚠ ${warning}`;
        return line;
      }),
    );
    warnings.classList.toggle("visible", list.length > 0);
  };

  // Speak: shown only when the target has a system voice; only the latest check counts.
  let speaking = false;
  let speakTag = "";
  let voiceChecks = 0;
  const speakLook = (on: boolean) => {
    speaking = on;
    const look = on ? SPEAK_LABELS.speaking : SPEAK_LABELS.idle;
    speakButton.textContent = look.text;
    speakButton.setAttribute("aria-label", look.label);
    speakButton.title = look.title;
    speakButton.setAttribute("aria-pressed", String(on));
  };
  const stopSpeech = () => {
    speech.stopSpeaking();
    speakLook(false);
  };
  const updateSpeakButton = () => {
    const check = ++voiceChecks;
    stopSpeech();
    const wanted = holdsTranslation() && speech.canSpeak();
    const found = wanted
      ? (async () => {
          const tag = floresToBcp47(to.value);
          speakTag = tag;
          return speech.hasVoiceFor(tag);
        })().catch(() => false)
      : Promise.resolve(false);
    void found.then((has) => {
      if (check === voiceChecks) speakButton.classList.toggle("visible", has);
    });
  };
  const speakClicked = () => {
    if (speaking) {
      stopSpeech();
      return;
    }
    const text = (result.textContent ?? "").trim();
    if (!text) return;
    void speech.speak(text, speakTag, speakLook);
  };

  const leaveStream = () => {
    result.classList.remove("cb-stream");
  };

  const setResult = (text: string) => {
    if (!text) forgetEditor();
    leaveStream();
    if (text) {
      result.textContent = text;
      result.classList.remove("placeholder");
    } else {
      result.textContent = PLACEHOLDER;
      result.classList.add("placeholder");
    }
    result.dir = text && isRtl(to.value) ? "rtl" : "ltr";
    updateSpeakButton();
  };

  const holdsTranslation = () => !result.classList.contains("placeholder") && (result.textContent ?? "").trim() !== "";

  const swap = () => {
    if (from.value === "auto") return;
    const source = from.value;
    from.value = to.value;
    to.value = source;
    if (holdsTranslation()) {
      setInput((result.textContent ?? "").trim());
      setResult("");
    }
    void refreshTopicBar();
  };

  const refreshTopicBar = initTopicPicker({
    select: topicSelect,
    bar: topicBar,
    pair: () => ({ source: from.value, target: to.value }),
  });

  async function runTranslation(): Promise<void> {
    const text = input.value.trim();
    if (!text || running) return;
    const screenshot = fromScreenshot;
    fromScreenshot = false;
    running = true;
    translateButton.disabled = true;
    translateButton.textContent = "Translating…";
    resultPane.classList.add("is-working");
    // The last run's lines go: its warnings would stand above this run's error.
    showError("");
    showWarnings([]);
    voiceChecks += 1;
    stopSpeech();
    speakButton.classList.remove("visible");
    const controller = new AbortController();
    stopButton.hidden = false;
    // Set when the engine refused the launch target and the run goes again into one it reaches.
    let retarget = false;
    const note = retargetNote;
    retargetNote = undefined;

    let progress: RunProgress | undefined;
    let unwatch: (() => void) | undefined;
    let texts: (string | undefined)[] = [];
    let separator: string | ((index: number) => string) = " ";
    // Where the drawn text's paragraphs end: the source's while streaming, the result's after.
    let blockEnds: ReadonlySet<number> | undefined;
    let sources: string[] = [];
    let runEditor: LiveTermEditor | undefined;
    const source = from.value;
    const target = to.value;
    const dir: "rtl" | "ltr" = isRtl(target) ? "rtl" : "ltr";
    const drawing = new RunDrawing(pacer, {
      status: (snapshot) => renderRunStatus(runStatus, snapshot, { unit: "sentence", firstRun: false, note }),
      slots: (snapshot, changed) => {
        result.classList.remove("placeholder");
        const renderDone = runEditor ? runEditor.renderDone : undefined;
        const options = { stages: snapshot.stages, steps: snapshot.steps, texts, sources, dir, separator, blockEnds, renderDone };
        renderStream(result, options, changed, spreadOverTurns);
      },
      measure: () => void result.offsetHeight,
    });

    try {
      // The slots are the whole text's sentences; a long text is split in slices between turns.
      const paragraphs = await inSlices(paragraphSplitSteps(text));
      sources = paragraphs.sentences;
      blockEnds = paragraphs.paragraphEnds;
      const run = new RunProgress();
      progress = run;
      current = { progress: run, controller };
      drawing.start(() => run.snapshot());
      unwatch = run.watch(() => drawing.statusChanged());
      run.start(sources.length);
      const startedAt = performance.now();

      const pairGlossary = await glossaryForPair(source, target);
      const glossary = glossaryWithForced(pairGlossary, forcedTerms.values(), text);
      const pairKey = `${source === "auto" ? "eng_Latn" : source}>${target}`;
      forgetEditor();
      runEditor = createLiveTermEditor(glossary, {
        panel: liveTermsPanel,
        total: sources.length,
        rtl: () => dir === "rtl",
        onRetro: () => {
          runEditor?.rows.forEach((row, i) => {
            if (row) texts[i] = row.text;
          });
          drawing.redrawWhole();
        },
        onSaveEverywhere: (term, translation) => putGlossaryEntry({ term, translation, pair: pairKey }),
        onRetranslateAll: (term, translation) => {
          // The new run could not start while this one goes on: say so rather than nothing.
          if (running) throw new Error("a run is still going");
          forceTerm(term, translation);
          void runTranslation();
        },
      });
      editor = runEditor;
      const liveEditor = runEditor;
      try {
        const outcome = await translate(text, {
          source,
          target,
          engine: nativeEngine,
          tier: RUN_TIER,
          glossary,
          signal: controller.signal,
          tm: getTmStore(),
          onStatus: (event) => {
            run.observe(event);
            if (event.kind === "stage") drawing.slotChanged(event.index);
            // The slots were drawn from the text's own sentences at the start; only a plan of
            // another length needs them drawn again.
            else if (event.kind === "plan" && event.total !== sources.length) drawing.streamChanged();
          },
          onPartialToken: (index, partial) => {
            texts[index] = partial;
            drawing.slotChanged(index);
          },
          onSentence: (sentence) => {
            texts[sentence.index] = sentence.text;
            liveEditor.observe(sentence);
            drawing.slotChanged(sentence.index);
          },
          liveGlossary: () => liveEditor.liveGlossary(),
          // A long text's planning and finishing would otherwise hold the page for seconds.
          yieldToLoop: nextTurn,
        });

        run.finish("done");
        const usedSource = source === "auto" ? outcome.detected || "auto" : source;
        // Not awaited: a history that cannot be written never holds up or fails a run.
        void addHistory({
          source: usedSource,
          target,
          sourceText: text,
          resultText: outcome.text,
        });
        // The stream joins slots with spaces; the finished text keeps its paragraphs.
        const split = await inSlices(paragraphSplitSteps(outcome.text));
        if (split.sentences.length === texts.length) {
          texts = split.sentences;
          separator = paragraphSeparator(split);
          blockEnds = split.paragraphEnds;
          drawing.streamChanged();
        } else {
          drawing.stopStreaming();
          setResult(outcome.text);
        }
        showWarnings(outcome.warnings ?? []);
        chipText.textContent = runChipText(performance.now() - startedAt, RUN_TIER);
        chip.classList.add("visible");
        ocrNote.classList.toggle("visible", screenshot);
        await showTopicChips(text, usedSource, target, pairGlossary);
      } catch (failure) {
        if (controller.signal.aborted || isAbortError(failure)) {
          run.finish("stopped");
          const kept = run.snapshot().stages.some((stage, i) => stage === "done" && !!texts[i]);
          if (kept) {
            drawing.streamChanged();
          } else {
            drawing.stopStreaming();
            setResult("");
          }
        } else {
          throw failure;
        }
      }
    } catch (failure) {
      drawing.stopStreaming();
      const message = errorMessage(failure);
      try {
        console.error("[translate] engine error:", message);
      } catch {
        // the console itself may be gone
      }
      const refused = target === launchTarget ? refusedPair(message) : undefined;
      // Looked for once: an engine that reaches nothing from here is not asked again every run.
      if (refused?.target === target) launchTarget = undefined;
      // The run stays in its working state while the engine is probed: it fails only if nothing is reached.
      const reachable = refused?.target === target ? await firstReachableTarget(nativeEngine, refused.source, target) : undefined;
      if (refused && reachable) {
        to.value = reachable;
        // The window's target from now on, so Settings and the next launch show what is used.
        savePrefs({ ...loadPrefs(), defaultTarget: reachable });
        retargetNote = `Translated into ${nameOf(reachable)}: this engine cannot translate ${nameOf(refused.source)} into ${nameOf(target)}.`;
        retarget = true;
      } else {
        progress?.finish("failed");
        showError(describeTranslationError(message, { detected: source === "auto" }));
      }
      chip.classList.remove("visible");
      ocrNote.classList.remove("visible");
      if (!texts.some((t) => !!t)) setResult("");
    } finally {
      unwatch?.();
      current = undefined;
      stopButton.hidden = true;
      drawing.finish();
      // A long result's last drawing is spread over turns; the run is over once it is in place.
      await streamDrawn(result);
      running = false;
      translateButton.disabled = false;
      translateButton.textContent = "Translate";
      resultPane.classList.remove("is-working");
      updateSpeakButton();
      if (!drawing.streaming && editor === runEditor) forgetEditor();
    }
    if (retarget) await runTranslation();
  }

  async function showTopicChips(text: string, source: string, target: string, pairGlossary: readonly GlossaryEntry[]) {
    const topicId = topicSelect.value;
    const pack = await getTopicPack(topicId, source, target);
    const suggestions = topicSuggestions(text, pack, pairGlossary).filter(
      (entry) => !forcedTerms.has(entry.term.trim().toLowerCase()),
    );
    const name = topicSelect.selectedOptions[0]?.textContent || "topic";
    renderTopicChips(topicChips, name, suggestions, {
      onUseHere: (entry) => {
        forceTerm(entry.term, entry.translation);
        void runTranslation();
      },
      onAlways: async (entry) => {
        await putGlossaryEntry({ term: entry.term, translation: entry.translation, pair: `${source}>${target}` });
        void runTranslation();
      },
    });
  }

  const stop = () => {
    if (!current) return;
    current.progress.requestStop();
    current.controller.abort();
  };

  const textPayload = (payload: unknown) => (typeof payload === "string" ? payload.trim() : "");

  input.addEventListener("input", onInputChanged, { signal });
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void runTranslation();
    }
  }, { signal });
  translateButton.addEventListener("click", () => void runTranslation(), { signal });
  stopButton.addEventListener("click", stop, { signal });
  speakButton.addEventListener("click", speakClicked, { signal });
  byId<HTMLButtonElement>(doc, "swap").addEventListener("click", swap, { signal });
  from.addEventListener("change", () => void refreshTopicBar(), { signal });
  to.addEventListener("change", () => void refreshTopicBar(), { signal });

  return {
    runTranslation,
    setResult,
    showWarnings,
    showError,
    swap,
    setInput,
    focusInput: () => input.focus(),
    setLanguages(sourceCode, targetCode) {
      if (hasOption(from, sourceCode)) from.value = sourceCode;
      if (hasOption(to, targetCode)) to.value = targetCode;
      void refreshTopicBar();
    },
    onDaemonState(payload) {
      if (!current) return;
      const state = payload && typeof payload === "object" ? (payload as { state?: unknown }).state : undefined;
      current.progress.setLoading(state === "starting");
    },
    onHotkeyText(payload) {
      const text = textPayload(payload);
      if (!text) return;
      setInput(text);
      void runTranslation();
    },
    onOcrText(payload) {
      // Recognised lines are joined back into sentences and their boilerplate dropped.
      const text = cleanOcrText(typeof payload === "string" ? payload : "");
      if (!text) return;
      fromScreenshot = true;
      setInput(text);
      void runTranslation();
    },
    onOcrError(payload) {
      showError((typeof payload === "string" && payload) || "Screen capture failed");
    },
    get running() {
      return running;
    },
    dispose: () => {
      listening.abort();
      refreshTopicBar.dispose();
      editor?.dispose();
    },
  };
}
