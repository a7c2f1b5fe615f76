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
import { SOFTWARE_DRAW_INTERVAL_MS, compositesInSoftware } from "../ui/compositing";
import { describeTranslationError, errorMessage } from "../ui/errors";
import { createLiveTermEditor, type LiveTermEditor } from "./live-terms.view";
import { firstReachableTarget, refusedPair } from "./launch-target";
import { hasStoredTarget, loadPrefs } from "../ui/prefs";
import { fillLanguageOptions } from "../ui/prefs.view";
import { RunProgress, runEnded, type RunSnapshot } from "../ui/progress";
import { renderStream, streamDrawn, type StreamSpread } from "./stream.view";
import { byId } from "../ui/dom.view";
import { MAX_SEGMENT_MARKS, renderRunStatus } from "../ui/run-status.view";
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

/** A layout of a long result longer than a frame makes the next drawing of its slots wait. */
const SLOW_LAYOUT_MS = 16;
/**
 * The least time between two drawings of a long run's progress where the window composites on
 * a GPU: each drawing costs its frame a style pass, a layout and a commit that grow with the
 * result, which drawn in every frame took a third of a long run's time, and ten drawings a
 * second read as smoothly.
 */
const LONG_RUN_DRAW_INTERVAL_MS = 100;
/** A layout found fast is measured again after this many drawings of the slots. */
const MEASURE_EVERY = 8;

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
}

function hasOption(select: HTMLSelectElement, value: string | undefined): value is string {
  return value !== undefined && Array.from(select.options).some((o) => o.value === value);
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

/** The least time between two drawings of a run of this many sentences. */
function drawInterval(sentences: number): number {
  if (compositesInSoftware()) return SOFTWARE_DRAW_INTERVAL_MS;
  return sentences > MAX_SEGMENT_MARKS ? LONG_RUN_DRAW_INTERVAL_MS : 0;
}

/**
 * Runs a drawing in the window's next frame (a timer where the window gives no frames), no
 * sooner than `interval()` after the last drawing unless it is asked for as the `next` one.
 */
function frameRequester(doc: Document, interval: () => number): (work: () => void, next?: boolean) => void {
  const view = doc.defaultView;
  const nextFrame: (work: () => void) => void =
    view && typeof view.requestAnimationFrame === "function"
      ? (work) => view.requestAnimationFrame(() => work())
      : (work) => setTimeout(work, 16);
  let drawnAt = -Infinity;
  const drawing = (work: () => void) => () => {
    drawnAt = performance.now();
    work();
  };
  return (work, next = false) => {
    const wait = next ? 0 : drawnAt + interval() - performance.now();
    if (wait <= 0) nextFrame(drawing(work));
    else setTimeout(() => nextFrame(drawing(work)), wait);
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

  // Set by each drawing of a run from its number of sentences.
  let drawIntervalMs = drawInterval(0);
  const requestFrame = frameRequester(doc, () => drawIntervalMs);
  let running = false;
  let fromScreenshot = false;
  let current: { progress: RunProgress; controller: AbortController } | undefined;
  // Terms the user forced into the next runs of this text, by their lower-cased term.
  const forcedTerms = new Map<string, GlossaryEntry>();
  let editor: LiveTermEditor | undefined;
  // The default target of a profile that stores none, until the user picks one.
  let launchTarget = hasStoredTarget() ? undefined : to.value;
  to.addEventListener("change", () => (launchTarget = undefined));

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
    showError("");
    voiceChecks += 1;
    stopSpeech();
    speakButton.classList.remove("visible");
    const controller = new AbortController();
    stopButton.hidden = false;
    // Set when the engine refused the launch target and the run goes again into one it reaches.
    let retarget = false;

    let progress: RunProgress | undefined;
    let unwatch: (() => void) | undefined;
    let ticker: ReturnType<typeof setInterval> | undefined;
    let streaming = true;
    let texts: (string | undefined)[] = [];
    let separator: string | ((index: number) => string) = " ";
    // Where the drawn text's paragraphs end: the source's while streaming, the result's after.
    let blockEnds: ReadonlySet<number> | undefined;
    let sources: string[] = [];
    const source = from.value;
    const target = to.value;
    const dir: "rtl" | "ltr" = isRtl(target) ? "rtl" : "ltr";

    // Changes are gathered and drawn together in the next frame: the status once, and only
    // the slots that changed, unless the slots themselves changed (a plan of another length,
    // the end of the run); such a whole drawing of a long result is built a few blocks a turn.
    // The layout of a long result grows with its text, so once it takes longer than a frame
    // the slots wait four times as long as it took before they are drawn again: layout keeps
    // to a fifth of the run however long the text is. The status is drawn in every frame
    // asked for, which in a long run comes ten times a second at most, and four where the
    // window composites in software.
    // There, and for a long text anywhere, a run's first drawing shows the status alone and the
    // slots follow in the next frame: the panes grow with each, a growth that costs the web view
    // in proportion to the input's text, and the two in one frame hold the page for longer than
    // either.
    let frameAsked = false;
    let wholeStream = true;
    let lastSnapshot: RunSnapshot | undefined;
    let runEditor: LiveTermEditor | undefined;
    const changedSlots = new Set<number>();
    let slotsDueAt = 0;
    let drawsUnmeasured = MEASURE_EVERY;
    let slotsTimer: ReturnType<typeof setTimeout> | undefined;
    let firstDrawing = true;
    // Whether the ended run's slots are drawn whole and nothing changed since: its last
    // drawing then has no slots left to draw.
    let endDrawn = false;
    const draw = (snapshot: RunSnapshot | undefined = progress?.snapshot()) => {
      frameAsked = false;
      if (!snapshot) return;
      lastSnapshot = snapshot;
      drawIntervalMs = drawInterval(snapshot.stages.length);
      renderRunStatus(runStatus, snapshot, { unit: "sentence", firstRun: false });
      if (!streaming) return;
      const ended = runEnded(snapshot.phase);
      if (firstDrawing) {
        firstDrawing = false;
        if (!ended && (compositesInSoftware() || snapshot.stages.length > MAX_SEGMENT_MARKS)) {
          frameAsked = true;
          requestFrame(() => draw(), true);
          return;
        }
      }
      const now = performance.now();
      if (!wholeStream && now < slotsDueAt) {
        if (changedSlots.size > 0 && slotsTimer === undefined) {
          slotsTimer = setTimeout(() => {
            slotsTimer = undefined;
            drawNextFrame();
          }, slotsDueAt - now);
        }
        return;
      }
      result.classList.remove("placeholder");
      const renderDone = runEditor ? runEditor.renderDone : undefined;
      const options = { stages: snapshot.stages, steps: snapshot.steps, texts, sources, dir, separator, blockEnds, renderDone };
      renderStream(result, options, wholeStream ? undefined : changedSlots, spreadOverTurns);
      if (wholeStream) endDrawn = ended;
      wholeStream = false;
      changedSlots.clear();
      // A long result is laid out here rather than after the frame, so its cost is known. That
      // layout comes on top of the frame's own once the page animates, so a layout found fast
      // is measured again only every few drawings of the slots. The drawings of an ended run
      // have no later ones to pace: their layout is left to the frame, which for the last one,
      // drawn outside a frame, is a task of its own rather than one more stretch of this one.
      if (options.stages.length <= MAX_SEGMENT_MARKS || ended) return;
      if (slotsDueAt === 0 && drawsUnmeasured < MEASURE_EVERY) {
        drawsUnmeasured++;
        return;
      }
      drawsUnmeasured = 1;
      const before = performance.now();
      void result.offsetHeight;
      const after = performance.now();
      slotsDueAt = after - before > SLOW_LAYOUT_MS ? after + 4 * (after - before) : 0;
    };
    const drawNextFrame = () => {
      if (frameAsked) return;
      frameAsked = true;
      requestFrame(() => draw());
    };
    const slotChanged = (index: number) => {
      endDrawn = false;
      changedSlots.add(index);
      drawNextFrame();
    };
    const streamChanged = () => {
      endDrawn = false;
      wholeStream = true;
      drawNextFrame();
    };

    try {
      // The slots are the whole text's sentences; a long text is split in slices between turns.
      const paragraphs = await inSlices(paragraphSplitSteps(text));
      sources = paragraphs.sentences;
      blockEnds = paragraphs.paragraphEnds;
      const run = new RunProgress();
      progress = run;
      current = { progress: run, controller };
      unwatch = run.watch(() => {
        endDrawn = false;
        drawNextFrame();
      });
      ticker = setInterval(drawNextFrame, 1000);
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
          // After the run there is no progress to draw from: the last drawing's snapshot stands.
          if (progress) streamChanged();
          else {
            wholeStream = true;
            draw(lastSnapshot);
          }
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
            if (event.kind === "stage") slotChanged(event.index);
            // The slots were drawn from the text's own sentences at the start; only a plan of
            // another length needs them drawn again.
            else if (event.kind === "plan" && event.total !== sources.length) streamChanged();
          },
          onPartialToken: (index, partial) => {
            texts[index] = partial;
            slotChanged(index);
          },
          onSentence: (sentence) => {
            texts[sentence.index] = sentence.text;
            liveEditor.observe(sentence);
            slotChanged(sentence.index);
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
          streamChanged();
        } else {
          streaming = false;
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
            streamChanged();
          } else {
            streaming = false;
            setResult("");
          }
        } else {
          throw failure;
        }
      }
    } catch (failure) {
      streaming = false;
      progress?.finish("failed");
      const message = errorMessage(failure);
      try {
        console.error("[translate] engine error:", message);
      } catch {
        // the console itself may be gone
      }
      const refused = target === launchTarget ? refusedPair(message) : undefined;
      // Looked for once: an engine that reaches nothing from here is not asked again every run.
      if (refused?.target === target) launchTarget = undefined;
      const reachable = refused?.target === target ? await firstReachableTarget(nativeEngine, refused.source, target) : undefined;
      if (reachable) {
        to.value = reachable;
        retarget = true;
      } else showError(describeTranslationError(message));
      chip.classList.remove("visible");
      ocrNote.classList.remove("visible");
      if (!texts.some((t) => !!t)) setResult("");
    } finally {
      if (ticker !== undefined) clearInterval(ticker);
      if (slotsTimer !== undefined) clearTimeout(slotsTimer);
      unwatch?.();
      const last = progress;
      current = undefined;
      progress = undefined;
      stopButton.hidden = true;
      // The last drawing is not left to a frame, so the run ends with its result in place;
      // one that a frame already drew whole at the run's end is not walked again.
      if (!endDrawn) wholeStream = true;
      if (last) draw(last.snapshot());
      // A long result's last drawing is spread over turns; the run is over once it is in place.
      await streamDrawn(result);
      running = false;
      translateButton.disabled = false;
      translateButton.textContent = "Translate";
      resultPane.classList.remove("is-working");
      updateSpeakButton();
      if (!streaming && editor === runEditor) forgetEditor();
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

  input.addEventListener("input", onInputChanged);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void runTranslation();
    }
  });
  translateButton.addEventListener("click", () => void runTranslation());
  stopButton.addEventListener("click", stop);
  speakButton.addEventListener("click", speakClicked);
  byId<HTMLButtonElement>(doc, "swap").addEventListener("click", swap);
  from.addEventListener("change", () => void refreshTopicBar());
  to.addEventListener("change", () => void refreshTopicBar());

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
  };
}
