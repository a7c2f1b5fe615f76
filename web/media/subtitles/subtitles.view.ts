// The Subtitles tab: an audio or video file recognised on this machine, shaped into cues,
// optionally translated cue by cue, and saved as subtitles through the web view's download.

import { downloadBlob } from "../../ui/drop-zone.view";
import { savedLine } from "../../ui/saved-download";
import { errorMessage } from "../../ui/errors";
import { fillLanguageOptions } from "../../ui/prefs.view";
import type { EngineTabArgs, TabHandle } from "../../ui/tabs.view";
import { floresToBcp47, getTmStore, glossaryForPair, isAbortError, translate } from "../../pipeline/index";
import type { SpeechService } from "../speech/speech";
import { SPEECH_MODELS, floresFromWhisper, type SpeechModelKey, type SpeechSegment } from "../speech/speech-logic";
import { speechService } from "../speech/speech-service.view";
import {
  CPS_GUIDELINE,
  cpsTooltip,
  cueClock,
  cueCps,
  renderSubtitles,
  shapeCues,
  subtitleExportKinds,
  subtitleFileName,
  type ExportKind,
  type TimedCue,
} from "./subtitles-logic";
import { byId } from "../../ui/dom.view";

export const UNAVAILABLE_NOTICE =
  "Subtitle generation needs audio decoding, WebAssembly and local storage — this webview does not provide all three.";

const EXPORT_LABELS: Record<ExportKind, string> = { srt: ".srt", vtt: ".vtt", txt: ".txt", bilingual: "Bilingual .srt" };

export interface SubtitlesContext extends EngineTabArgs {
  speech?: SpeechService;
  /** Saves a text file under a name (the page's download by default). */
  save?: (text: string, name: string) => void;
  doc?: Document;
}

/** Saves text as a UTF-8 file; `onSaved` hears where it went. */
export function downloadText(doc: Document, text: string, name: string, onSaved?: (path: string) => void): void {
  downloadBlob(doc, new Blob([text], { type: "text/plain;charset=utf-8" }), name, onSaved);
}

export function mountSubtitlesView(ctx: SubtitlesContext): TabHandle | undefined {
  const doc = ctx.doc ?? document;
  const root = doc.getElementById("subs-view");
  if (!root) return undefined;
  const speech = ctx.speech ?? speechService();
  const save = ctx.save ?? ((text, name) => downloadText(doc, text, name, (path) => (saved.textContent = savedLine(path))));
  if (!speech.canTranscribeFiles()) {
    const notice = doc.createElement("p");
    notice.className = "subs-unavailable";
    notice.textContent = UNAVAILABLE_NOTICE;
    root.replaceChildren(notice);
    return undefined;
  }

  const listening = new AbortController();
  const { signal } = listening;
  const pick = byId<HTMLButtonElement>(doc, "subs-pick");
  const input = byId<HTMLInputElement>(doc, "subs-file");
  const fileName = byId<HTMLElement>(doc, "subs-filename");
  const target = byId<HTMLSelectElement>(doc, "subs-to");
  const run = byId<HTMLButtonElement>(doc, "subs-run");
  const cancel = byId<HTMLButtonElement>(doc, "subs-cancel");
  const install = byId<HTMLElement>(doc, "subs-install");
  const installCopy = byId<HTMLElement>(doc, "subs-install-copy");
  const installButton = byId<HTMLButtonElement>(doc, "subs-install-btn");
  const installCancel = byId<HTMLButtonElement>(doc, "subs-install-cancel");
  const installStatus = byId<HTMLElement>(doc, "subs-install-status");
  const progressBlock = byId<HTMLElement>(doc, "subs-progress");
  const bar = byId<HTMLElement>(doc, "subs-bar");
  const label = byId<HTMLElement>(doc, "subs-label");
  const error = byId<HTMLElement>(doc, "subs-error");
  const list = byId<HTMLElement>(doc, "subs-cues");
  const exportBar = byId<HTMLElement>(doc, "subs-export");
  const count = byId<HTMLElement>(doc, "subs-count");
  const actions = byId<HTMLElement>(doc, "subs-export-actions");
  const saved = byId<HTMLElement>(doc, "subs-saved");

  fillLanguageOptions(target, false);
  const none = doc.createElement("option");
  none.value = "";
  none.textContent = "Don't translate (transcript)";
  target.prepend(none);
  target.value = "";

  const key: SpeechModelKey = speech.preferredKey();
  const model = SPEECH_MODELS[key];
  installCopy.textContent = `Subtitle generation runs on this device: a one-time ~${model.approxMB} MB download of the ${model.label} speech model. After that, your media never leaves this machine.`;
  installButton.textContent = `Install (~${model.approxMB} MB)`;

  let file: File | undefined;
  let cues: TimedCue[] = [];
  let translations: string[] = [];
  let detected: string | null = null;
  let job: AbortController | undefined;
  let translatedTarget = "";

  const setProgress = (percent: number, text: string) => {
    bar.style.width = `${Math.max(0, Math.min(100, percent))}%`;
    label.textContent = text;
    label.hidden = text === "";
    progressBlock.classList.toggle("visible", text !== "");
  };
  const showError = (text: string) => {
    error.textContent = text;
    error.hidden = text === "";
  };

  const drawCues = () => {
    const rows = cues.map((cue, i) => {
      const row = doc.createElement("div");
      row.className = "subs-cue";
      const time = doc.createElement("span");
      time.className = "subs-cue-time";
      time.textContent = `${cueClock(cue.startMs)} → ${cueClock(cue.endMs)}`;
      const text = doc.createElement("span");
      text.className = "subs-cue-text";
      const translation = translations[i];
      if (translation) {
        const strong = doc.createElement("strong");
        strong.textContent = translation;
        text.append(strong, doc.createElement("br"));
      }
      text.append(doc.createTextNode(cue.text));
      const cps = cueCps(translation || cue.text, cue.startMs, cue.endMs);
      const badge = doc.createElement("span");
      badge.className = "subs-cue-cps";
      badge.classList.toggle("too-fast", cps > CPS_GUIDELINE);
      badge.textContent = Number.isFinite(cps) ? String(cps) : "∞";
      badge.title = cpsTooltip(cps);
      row.append(time, text, badge);
      return row;
    });
    list.replaceChildren(...rows);
    list.hidden = rows.length === 0;
    list.scrollTop = list.scrollHeight;
  };

  const buildExport = () => {
    const translated = translations.some((t) => t);
    count.textContent = cues.length === 1 ? "1 cue" : `${cues.length} cues`;
    const buttons = subtitleExportKinds(translated).map((kind) => {
      const button = doc.createElement("button");
      button.type = "button";
      button.className = "cb-btn";
      button.textContent = EXPORT_LABELS[kind];
      button.addEventListener("click", () => {
        const tag = translated && translatedTarget ? floresToBcp47(translatedTarget) : null;
        save(renderSubtitles(kind, cues, translations), subtitleFileName(file?.name ?? "subtitles", kind, tag));
      }, { signal });
      return button;
    });
    actions.replaceChildren(...buttons);
    saved.textContent = "";
    exportBar.hidden = false;
  };

  const choose = (chosen: File) => {
    file = chosen;
    fileName.textContent = chosen.name;
    run.disabled = job !== undefined;
    cues = [];
    translations = [];
    detected = null;
    exportBar.hidden = true;
    showError("");
    drawCues();
  };

  const generate = async () => {
    if (!file || job) return;
    let state: string;
    try {
      state = await speech.speechModelState(key);
    } catch {
      state = "absent";
    }
    if (state !== "installed") {
      install.hidden = false;
      return;
    }
    const runFile = file;
    const runTarget = target.value;
    const controller = new AbortController();
    job = controller;
    run.disabled = true;
    cancel.hidden = false;
    exportBar.hidden = true;
    showError("");
    cues = [];
    translations = [];
    translatedTarget = "";
    drawCues();
    setProgress(0, "Reading the audio…");
    try {
      const result = await speech.transcribeFile(runFile, {
        signal: controller.signal,
        model: key,
        onProgress: (report) => {
          if (report.phase === "decode") {
            setProgress(report.pct === 0 ? 2 : 8, "Reading the audio…");
            return;
          }
          cues = shapeCues(report.partialSegments ?? []);
          drawCues();
          setProgress(8 + report.pct * 0.62, `Transcribing on this device… ${report.pct}%`);
        },
      });
      cues = shapeCues(result.segments as SpeechSegment[]);
      // This run's language, never a previous run's.
      detected = floresFromWhisper(result.language);
      drawCues();
      if (cues.length === 0) throw new Error("No speech was found in this file — nothing to write.");
      if (runTarget) {
        const source = detected ?? "auto";
        const glossary = await glossaryForPair(source, runTarget);
        const n = cues.length;
        for (let i = 0; i < n; i++) {
          if (controller.signal.aborted) throw Object.assign(new Error("aborted"), { name: "AbortError" });
          const answer = await translate(cues[i].text, {
            source,
            target: runTarget,
            tier: ctx.tier(),
            engine: ctx.engine,
            signal: controller.signal,
            glossary,
            tm: getTmStore(),
          });
          translations[i] = answer.text;
          drawCues();
          setProgress(70 + ((i + 1) / n) * 30, `Translating ${i + 1}/${n}…`);
        }
        translatedTarget = runTarget;
      }
      setProgress(100, "");
      buildExport();
    } catch (failure) {
      if (controller.signal.aborted || isAbortError(failure)) showError("Cancelled — nothing was written.");
      else showError(errorMessage(failure));
      setProgress(0, "");
    } finally {
      job = undefined;
      cancel.hidden = true;
      run.disabled = file === undefined;
    }
  };

  pick.addEventListener("click", () => input.click(), { signal });
  input.addEventListener("change", () => {
    const chosen = input.files?.[0];
    if (chosen) choose(chosen);
    input.value = "";
  }, { signal });
  run.addEventListener("click", () => void generate(), { signal });
  cancel.addEventListener("click", () => job?.abort(), { signal });
  installCancel.addEventListener("click", () => {
    install.hidden = true;
  }, { signal });
  installButton.addEventListener("click", async () => {
    installButton.disabled = true;
    installStatus.textContent = "Starting download…";
    try {
      await speech.installSpeechModel(key, (text, fraction) => {
        if (text) installStatus.textContent = `${text} ${Math.round(fraction * 100)}%`;
      });
      install.hidden = true;
      installStatus.textContent = "";
      void generate();
    } catch (failure) {
      installStatus.textContent = `Install failed: ${errorMessage(failure)} — retrying is safe (verified files are kept, partial ones re-download).`;
    } finally {
      installButton.disabled = false;
    }
  }, { signal });

  setProgress(0, "");
  drawCues();
  return { accept: choose, dispose: () => listening.abort() };
}
