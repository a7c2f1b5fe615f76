// The Documents tab: one document at a time into one language, format kept, stoppable and
// resumable through the host's job files.
import { jobLoad } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { errorMessage } from "../ui/errors";
import { fillLanguageOptions } from "../ui/prefs.view";
import type { EngineTabArgs, TabHandle } from "../ui/tabs.view";
import { floresToBcp47, glossaryForPair, isAbortError } from "../pipeline/index";
import {
  DocumentProgress,
  JobParts,
  clearJob,
  earlierSessionStatus,
  jobKey,
  parseJobState,
  partsTranslator,
  saveJob,
  stoppedStatus,
  type JobInvoke,
} from "./documents-job";
import { ACCEPT_LIST, DOCUMENT_FORMATS, type DocumentFormat, documentFormat, outputName } from "./formats/registry";
import { byId } from "../ui/dom.view";
import { downloadBlob } from "../ui/drop-zone.view";
import { savedLine } from "../ui/saved-download";
import { runDocumentOffPage } from "./document-runner.view";
import { translateKeepingTarget } from "./run-text";

const HINT = DOCUMENT_FORMATS.map((f) => "." + f).join("  ") + " — translated on this machine, format preserved";
const FIRST_NAME = "Drop a document here, or click to pick one";

export function createDocumentsTab(args: EngineTabArgs, doc: Document = document, host: JobInvoke = (c, a) => invoke(c, a)): TabHandle {
  const target = byId<HTMLSelectElement>(doc, "docs-to");
  const drop = byId<HTMLElement>(doc, "docs-drop");
  const fileName = byId<HTMLElement>(doc, "docs-filename");
  const hint = byId<HTMLElement>(doc, "docs-hint");
  const picker = byId<HTMLInputElement>(doc, "docs-file");
  const runButton = byId<HTMLButtonElement>(doc, "docs-run");
  const stopButton = byId<HTMLButtonElement>(doc, "docs-cancel");
  const status = byId<HTMLElement>(doc, "docs-status");
  const progress = byId<HTMLElement>(doc, "docs-progress");
  const bar = byId<HTMLProgressElement>(doc, "docs-bar");
  const progressLabel = byId<HTMLElement>(doc, "docs-progress-label");
  const error = byId<HTMLElement>(doc, "docs-error");
  const done = byId<HTMLElement>(doc, "docs-done");
  const saveButton = byId<HTMLButtonElement>(doc, "docs-save");
  const doneNote = byId<HTMLElement>(doc, "docs-done-note");

  fillLanguageOptions(target, false);
  target.value = "spa_Latn";
  picker.accept = ACCEPT_LIST;
  fileName.textContent = FIRST_NAME;
  hint.textContent = HINT;

  let file: File | undefined;
  let format: DocumentFormat | undefined;
  let parts = JobParts.fresh();
  let stop: AbortController | undefined;
  let result: { name: string; blob: Blob } | undefined;

  const showError = (message: string) => {
    error.textContent = message;
    error.hidden = message === "";
  };
  const currentKey = () => (file ? jobKey(file.name, file.size, target.value) : undefined);

  const freshParts = () => {
    parts = JobParts.fresh();
    runButton.textContent = "Translate";
  };

  const loadJob = async () => {
    const key = currentKey();
    if (!key) return;
    let answer: unknown;
    try {
      answer = await jobLoad(host, key);
    } catch {
      return;
    }
    // A late answer for another file or language would mix two jobs in one document.
    if (key !== currentKey()) return;
    const stored = parseJobState(answer);
    if (!stored) return;
    parts = JobParts.stored(stored);
    runButton.textContent = "Resume";
    status.textContent = earlierSessionStatus(stored.size);
  };

  const choose = (chosen: File) => {
    // A new file starts with none of the last one's lines.
    showError("");
    status.textContent = "";
    done.hidden = true;
    result = undefined;
    freshParts();
    const chosenFormat = documentFormat(chosen.name);
    if (!chosenFormat) {
      file = undefined;
      format = undefined;
      runButton.disabled = true;
      fileName.textContent = FIRST_NAME;
      hint.textContent = HINT;
      showError(`"${chosen.name}" is not a format this view can read. Use ${DOCUMENT_FORMATS.map((f) => "." + f).join(", ")}.`);
      return;
    }
    file = chosen;
    format = chosenFormat;
    fileName.textContent = chosen.name;
    hint.textContent = `${(chosen.size / 1024).toFixed(1)} KB · .${chosenFormat} — translated on this machine, format preserved`;
    runButton.disabled = stop !== undefined;
    void loadJob();
  };

  const run = async () => {
    if (!file || !format || stop) return;
    showError("");
    done.hidden = true;
    result = undefined;
    const runFile = file;
    const runFormat = format;
    const runTarget = target.value;
    const key = jobKey(runFile.name, runFile.size, runTarget);
    const runParts = parts;
    const controller = new AbortController();
    stop = controller;
    runButton.disabled = true;
    stopButton.hidden = false;
    progress.hidden = false;
    bar.value = 0;
    progressLabel.textContent = "Reading the document…";
    status.textContent = "";
    const tracker = new DocumentProgress(() => performance.now());
    try {
      const glossary = await glossaryForPair("auto", runTarget);
      const bytes = new Uint8Array(await runFile.arrayBuffer());
      const notices: string[] = [];
      const name = outputName(runFile.name, runFormat, runTarget);
      const translated = await runDocumentOffPage(
        { format: runFormat, bytes, target: floresToBcp47(runTarget) },
        {
          translate: (texts, source) =>
            partsTranslator(runParts, controller, (text) =>
              translateKeepingTarget(text, {
                source,
                target: runTarget,
                tier: args.tier(),
                engine: args.engine,
                signal: controller.signal,
                glossary,
              }),
            )(texts),
          onNotice: (message) => notices.push(message),
          onProgress: (doneCount, total) => {
            const view = tracker.update(doneCount, total);
            if (view.save) saveJob(host, key, runParts);
            bar.value = view.percent;
            progressLabel.textContent = view.label;
          },
        },
        controller.signal,
      );
      result = { name, blob: new Blob([translated.bytes as BlobPart], { type: translated.type }) };
      doneNote.textContent = [`${name} is ready.`, ...notices].join(" ");
      done.hidden = false;
      status.textContent = "Done.";
      if (parts === runParts) runButton.textContent = "Translate";
      clearJob(host, key, runParts);
    } catch (failure) {
      if (controller.signal.aborted || isAbortError(failure)) {
        saveJob(host, key, runParts);
        if (parts === runParts) {
          runButton.textContent = runParts.size > 0 ? "Resume" : "Translate";
          status.textContent = runParts.size > 0 ? stoppedStatus(runParts.size) : "Stopped.";
        }
      } else {
        showError(`Translating this document failed: ${errorMessage(failure)}`);
        status.textContent = "";
      }
    } finally {
      stop = undefined;
      stopButton.hidden = true;
      progress.hidden = true;
      runButton.disabled = !file;
    }
  };

  const listening = new AbortController();
  const { signal } = listening;
  drop.addEventListener("click", () => picker.click(), { signal });
  drop.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      picker.click();
    }
  }, { signal });
  drop.addEventListener("dragover", (event) => event.preventDefault(), { signal });
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    event.stopPropagation();
    const dropped = event.dataTransfer?.files?.[0];
    if (dropped) choose(dropped);
  }, { signal });
  picker.addEventListener("change", () => {
    const picked = picker.files?.[0];
    picker.value = "";
    if (picked) choose(picked);
  }, { signal });
  target.addEventListener("change", () => {
    freshParts();
    status.textContent = "";
    void loadJob();
  }, { signal });
  runButton.addEventListener("click", () => void run(), { signal });
  stopButton.addEventListener("click", () => stop?.abort(), { signal });
  saveButton.addEventListener("click", () => {
    if (result) downloadBlob(doc, result.blob, result.name, (path) => (status.textContent = savedLine(path)));
  }, { signal });

  return { accept: (dropped) => choose(dropped), dispose: () => listening.abort() };
}
