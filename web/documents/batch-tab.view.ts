// The Batch tab: many documents and pictures, one row each, translated in list order into
// one output folder that the host writes.
import { batchOpenFolder, batchReveal, batchWrite, ocrFile } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { errorMessage } from "../ui/errors";
import { fillLanguageOptions } from "../ui/prefs.view";
import { RunProgress, type RunSnapshot } from "../ui/progress";
import { renderRunStatus } from "../ui/run-status.view";
import type { EngineTabArgs, TabHandle } from "../ui/tabs.view";
import { abortError, floresToBcp47, glossaryForPair, isAbortError, pictureLines, type GlossaryEntry, type StatusEvent } from "../pipeline/index";
import {
  FIRST_BASE,
  RunNames,
  batchFolderName,
  batchHeadline,
  batchSummary,
  failureNote,
  folderBase,
  lastComponent,
  moveRow,
  partEvents,
  queueFiles,
  queueMessage,
  removeRow,
  runButtonLabel,
  stateText,
  stoppedNote,
  type BatchOutput,
  type BatchRow,
} from "./batch-queue";
import { byId } from "../ui/dom.view";
import { readAsBase64, showLine, wireDropZone } from "../ui/drop-zone.view";
import { DOCUMENT_FORMATS, outputName, translateDocument, ACCEPT_LIST, type DocumentFormat } from "./formats/registry";
import { encodeTextFile } from "./formats/text-encoding";
import { PICTURE_ACCEPT, pictureOutputName, pictureResultText } from "./pictures";
import { documentLanguage, documentTexts } from "./document-language";
import { translateRunText } from "./run-text";
import type { HostInvoke } from "./pictures-tab.view";

const FIRST_NAME = "Add files — or drop them here";
const FIRST_HINT = `Documents (${DOCUMENT_FORMATS.map((f) => "." + f).join(" ")}) and pictures, as many as you like; each becomes a row, translated in order on this machine`;
const MORE_HINT = "Drop more any time — new files join the end of the row.";
const NO_TEXT = "No readable text was found in this picture. Photograph the text straight on, filling the frame, in even light.";

type Row = BatchRow<File>;

interface Live {
  rowId: string;
  snapshot: RunSnapshot;
  unit: string;
}

interface RunContext {
  target: string;
  tier: string;
  glossary: readonly GlossaryEntry[];
  signal: AbortSignal;
  progress: RunProgress;
}

export function mountBatchView(args: EngineTabArgs, doc: Document = document, host: HostInvoke = invoke): TabHandle {
  const target = byId<HTMLSelectElement>(doc, "batch-to");
  const drop = byId<HTMLElement>(doc, "batch-drop");
  const headline = byId<HTMLElement>(doc, "batch-filename");
  const hint = byId<HTMLElement>(doc, "batch-hint");
  const filesInput = byId<HTMLInputElement>(doc, "batch-files");
  const folderInput = byId<HTMLInputElement>(doc, "batch-folder");
  const addFolder = byId<HTMLButtonElement>(doc, "batch-addfolder");
  const runButton = byId<HTMLButtonElement>(doc, "batch-run");
  const stopButton = byId<HTMLButtonElement>(doc, "batch-cancel");
  const openButton = byId<HTMLButtonElement>(doc, "batch-saveall");
  const clearButton = byId<HTMLButtonElement>(doc, "batch-clear");
  const status = byId<HTMLElement>(doc, "batch-status");
  const error = byId<HTMLElement>(doc, "batch-error");
  const list = byId<HTMLElement>(doc, "batch-list");

  fillLanguageOptions(target, false);
  target.value = "spa_Latn";
  filesInput.accept = `${ACCEPT_LIST},${PICTURE_ACCEPT}`;

  let rows: Row[] = [];
  let base = FIRST_BASE;
  let latest: { folder: string; path: string } | undefined;
  let stop: AbortController | undefined;
  let live: Live | undefined;

  const reveal = (folder: string) => {
    batchReveal(host, folder).catch(() => undefined);
  };

  const button = (label: string, text: string, onClick: () => void, disabled = false) => {
    const made = doc.createElement("button");
    made.type = "button";
    made.className = "cb-btn cb-btn--small";
    made.textContent = text;
    made.setAttribute("aria-label", label);
    made.disabled = disabled;
    made.addEventListener("click", onClick);
    return made;
  };

  const redraw = () => {
    const items = rows.map((row, index) => {
      const item = doc.createElement("li");
      item.className = `batch-row is-${row.state}`;
      item.dataset.rowId = row.id;
      const position = doc.createElement("span");
      position.className = "batch-index";
      position.textContent = String(index + 1);
      const name = doc.createElement("span");
      name.className = "batch-name";
      name.textContent = row.file.name;
      name.title = row.file.name;
      const kind = doc.createElement("small");
      kind.className = "batch-kind";
      kind.textContent = row.kind === "picture" ? "Picture" : row.kind.toUpperCase();
      name.append(" ", kind);
      const state = doc.createElement("span");
      state.className = "batch-state";
      state.textContent = stateText(row);
      const actions = doc.createElement("span");
      actions.className = "batch-row-actions";
      const file = row.file.name;
      if (row.state === "waiting") {
        const above = rows[index - 1];
        const below = rows[index + 1];
        actions.append(
          button(`Move ${file} up`, "↑", () => ((rows = moveRow(rows, row.id, -1)), redraw()), above?.state !== "waiting"),
          button(`Move ${file} down`, "↓", () => ((rows = moveRow(rows, row.id, 1)), redraw()), below?.state !== "waiting"),
        );
      }
      if (row.state === "failed") {
        actions.append(
          button(`Retry ${file}`, "Retry", () => {
            row.state = "waiting";
            row.note = undefined;
            redraw();
          }),
        );
      }
      if (row.state === "done" && row.output?.text !== undefined) {
        actions.append(button(`Edit the translation of ${file}`, "Edit", () => openEditor(row)));
      }
      if (row.state === "done" && row.folder) {
        const folder = row.folder;
        actions.append(button(`Open the folder holding ${file}`, "Open the folder", () => reveal(folder)));
      }
      if (row.state !== "working") {
        actions.append(button(`Remove ${file}`, "Remove", () => ((rows = removeRow(rows, row.id)), redraw())));
      }
      item.append(position, name, state, actions);
      if (row.state === "working" && live?.rowId === row.id) {
        const runStatus = doc.createElement("div");
        runStatus.className = "batch-run";
        item.append(runStatus);
        renderRunStatus(runStatus, live.snapshot, {
          unit: live.unit,
          firstRun: false,
          planningLabel: row.kind === "picture" ? "Reading the picture" : "Reading the document",
        });
      }
      return item;
    });
    list.replaceChildren(...items);

    const some = (state: Row["state"]) => rows.some((row) => row.state === state);
    if (!stop) {
      runButton.disabled = !some("waiting");
      runButton.textContent = runButtonLabel(rows);
      openButton.hidden = !(latest && some("done"));
    }
    clearButton.hidden = !some("done");
    stopButton.hidden = !stop;
    if (rows.length) {
      headline.textContent = batchHeadline(rows);
      hint.textContent = MORE_HINT;
    } else {
      headline.textContent = FIRST_NAME;
      hint.textContent = FIRST_HINT;
    }
  };

  const translateTexts = (context: RunContext, source: string) => async (texts: string[]) => {
    const out: string[] = [];
    for (const text of texts) out.push(await translateRunText(text, { ...context, source, engine: args.engine }));
    return out;
  };

  const translateDocumentRow = async (row: Row, format: DocumentFormat, context: RunContext): Promise<BatchOutput> => {
    let seenTotal = 0;
    const bytes = new Uint8Array(await row.file.arrayBuffer());
    const source = documentLanguage(await documentTexts(format, bytes));
    const translated = await translateDocument(format, bytes, {
      translate: translateTexts(context, source),
      target: floresToBcp47(context.target),
      onProgress: (done, total) => {
        for (const event of partEvents(done, total, seenTotal)) context.progress.observe(event);
        seenTotal = Math.max(seenTotal, total);
        row.parts = { done, total };
      },
    });
    const name = outputName(row.file.name, format, context.target);
    // Binary formats and RTF (one character per byte) are their bytes alone. Text formats come
    // back in their own encoding: the bytes are the file, the text is for corrections, which
    // are written in the same encoding.
    if (!translated.text) return { name, bytes: translated.bytes };
    const { text, encoding, bom } = translated.text;
    return { name, text, bytes: translated.bytes, encodeText: (edited) => encodeTextFile(edited, encoding, bom).bytes };
  };

  const translatePictureRow = async (row: Row, context: RunContext): Promise<BatchOutput> => {
    context.progress.setLoading(true, "Reading the picture");
    const imageBase64 = await readAsBase64(row.file);
    const recognised = await ocrFile(host, imageBase64);
    context.progress.setLoading(false);
    const lines = pictureLines(typeof recognised === "string" ? recognised : "");
    if (lines.length === 0) throw new Error(NO_TEXT);
    const plan: StatusEvent = { kind: "plan", total: lines.length, unique: lines.length, corrections: 0 };
    context.progress.observe(plan);
    const pairs: { line: string; translation: string }[] = [];
    for (let index = 0; index < lines.length; index++) {
      if (context.signal.aborted) throw abortError();
      context.progress.observe({ kind: "stage", index, stage: "drafting" });
      const translation = await translateRunText(lines[index], { ...context, engine: args.engine });
      pairs.push({ line: lines[index], translation });
      context.progress.observe({ kind: "stage", index, stage: "done" });
      row.parts = { done: index + 1, total: lines.length };
    }
    return { name: pictureOutputName(row.file.name, context.target), text: pictureResultText(pairs) };
  };

  const write = (folder: string, output: BatchOutput) =>
    batchWrite(host, {
      folder,
      name: output.name,
      text: output.bytes ? null : (output.text ?? null),
      bytes: output.bytes ? Array.from(output.bytes) : null,
    });

  const run = async () => {
    if (stop || !rows.some((row) => row.state === "waiting")) return;
    showLine(error, "");
    const runTarget = target.value;
    const tier = args.tier();
    const folder = batchFolderName(base, runTarget);
    let path: string;
    try {
      path = String(await batchOpenFolder(host, folder));
    } catch (failure) {
      showLine(error, `Could not create the output folder: ${errorMessage(failure)}`);
      return;
    }
    latest = { folder, path };
    const controller = new AbortController();
    stop = controller;
    runButton.disabled = true;
    openButton.hidden = true;
    redraw();
    const names = new RunNames();
    try {
      const glossary = await glossaryForPair("auto", runTarget);
      for (;;) {
        if (controller.signal.aborted) break;
        const row = rows.find((r) => r.state === "waiting");
        if (!row) break;
        row.state = "working";
        row.note = undefined;
        row.parts = undefined;
        const progress = new RunProgress();
        const unit = row.kind === "picture" ? "line" : "part";
        const show = () => {
          live = { rowId: row.id, snapshot: progress.snapshot(), unit };
          redraw();
        };
        const unsubscribe = progress.subscribe(show);
        const ticker = setInterval(show, 1000);
        const context: RunContext = { target: runTarget, tier, glossary, signal: controller.signal, progress };
        progress.start(0);
        try {
          const output =
            row.kind === "picture" ? await translatePictureRow(row, context) : await translateDocumentRow(row, row.kind, context);
          if (controller.signal.aborted) throw abortError();
          output.name = names.claim(output.name);
          const written = String(await write(folder, output));
          if (controller.signal.aborted) throw abortError();
          row.output = output;
          row.note = lastComponent(written);
          row.folder = folder;
          row.state = "done";
          progress.finish("done");
        } catch (failure) {
          if (controller.signal.aborted || isAbortError(failure)) {
            progress.finish("stopped");
            break;
          }
          row.state = "failed";
          row.note = failureNote(errorMessage(failure));
          progress.finish("failed");
        } finally {
          clearInterval(ticker);
          unsubscribe();
          live = undefined;
          redraw();
        }
      }
      if (controller.signal.aborted) {
        for (const row of rows) {
          if (row.state !== "working") continue;
          row.state = "waiting";
          row.note = stoppedNote(row.parts);
        }
        status.textContent = `Stopped — ${batchSummary(rows)}. Finished files are in ${path}.`;
      } else {
        status.textContent = `${batchSummary(rows)} → ${path}`;
      }
    } catch (failure) {
      showLine(error, `The run failed: ${errorMessage(failure)}`);
    } finally {
      stop = undefined;
      redraw();
    }
  };

  const add = (files: File[], fromFolder: boolean) => {
    showLine(error, "");
    const queued = queueFiles(files);
    if (fromFolder && files.length) base = folderBase(base, files[0].webkitRelativePath);
    rows = [...rows, ...queued.rows];
    redraw();
    // A run clears the error line as it starts; the word on these files must outlive that.
    if (queued.rows.length && !stop) void run();
    showLine(error, queueMessage(files.length, queued));
  };

  // The correction dialog of a done row with a text result.
  const openEditor = (row: Row) => {
    const output = row.output;
    const folder = row.folder;
    if (!output || output.text === undefined || !folder) return;
    const veil = doc.createElement("div");
    veil.className = "batch-editor";
    const box = doc.createElement("div");
    box.className = "batch-editor__box";
    box.setAttribute("role", "dialog");
    box.setAttribute("aria-modal", "true");
    box.setAttribute("aria-label", `Edit the translation of ${row.file.name}`);
    const heading = doc.createElement("h3");
    heading.textContent = output.name;
    const note = doc.createElement("p");
    note.className = "hint";
    note.textContent = "Your correction is written to the file on disk. The original stays where it was.";
    const text = doc.createElement("textarea");
    text.className = "batch-editor__text";
    text.setAttribute("aria-label", "Translated text");
    text.value = output.text;
    const actions = doc.createElement("div");
    actions.className = "batch-editor__actions";
    const close = () => {
      veil.remove();
      doc.removeEventListener("keydown", onKey);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    const cancel = doc.createElement("button");
    cancel.type = "button";
    cancel.className = "cb-btn";
    cancel.textContent = "Cancel";
    cancel.addEventListener("click", close);
    const save = doc.createElement("button");
    save.type = "button";
    save.className = "cb-btn cb-btn--primary";
    save.textContent = "Save to the file";
    save.addEventListener("click", async () => {
      const edited = text.value;
      const bytes = output.encodeText?.(edited);
      try {
        await write(folder, { name: output.name, text: edited, bytes });
      } catch (failure) {
        showLine(error, `Could not save your correction: ${errorMessage(failure)}`);
        return;
      }
      output.text = edited;
      output.bytes = bytes;
      row.note = `${output.name} — edited`;
      close();
      redraw();
    });
    actions.append(cancel, save);
    box.append(heading, note, text, actions);
    veil.append(box);
    veil.addEventListener("click", (event) => {
      if (event.target === veil) close();
    });
    doc.addEventListener("keydown", onKey);
    doc.body.append(veil);
    text.focus();
  };

  wireDropZone(drop, filesInput, (files) => add(files, false));
  folderInput.addEventListener("change", () => {
    const files = Array.from(folderInput.files ?? []);
    folderInput.value = "";
    if (files.length) add(files, true);
  });
  addFolder.addEventListener("click", () => folderInput.click());
  runButton.addEventListener("click", () => void run());
  stopButton.addEventListener("click", () => stop?.abort());
  openButton.addEventListener("click", () => {
    if (latest) reveal(latest.folder);
  });
  clearButton.addEventListener("click", () => {
    rows = rows.filter((row) => row.state !== "done");
    redraw();
  });
  redraw();

  return { accept: (file) => add([file], false) };
}
