// The Batch tab: many documents and pictures, one row each, translated in list order into
// one output folder that the host writes. The list and its run are the page-free BatchList;
// this draws its picture and reads the files.
import { fromByteArray } from "base64-js";
import { batchOpenFolder, batchReveal, batchWrite, ocrFile } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { errorMessage } from "../ui/errors";
import { fillLanguageOptions } from "../ui/prefs.view";
import { renderRunStatus } from "../ui/run-status.view";
import type { EngineTabArgs, TabHandle } from "../ui/tabs.view";
import { abortError, floresToBcp47, glossaryForPair, pictureLines, type StatusEvent } from "../pipeline/index";
import { partEvents, type BatchOutput, type BatchRow } from "./batch-queue";
import { BatchList, type BatchPicture, type RowAction, type RowContext } from "./batch-list";
import { byId } from "../ui/dom.view";
import { readAsBase64, showLine, wireDropZone } from "../ui/drop-zone.view";
import { outputName, ACCEPT_LIST, type DocumentFormat } from "./formats/registry";
import { encodeTextFile } from "./formats/text-encoding";
import { PICTURE_ACCEPT, pictureOutputName, pictureResultText } from "./pictures";
import { runDocumentOffPage } from "./document-runner.view";
import { translateRunText } from "./run-text";
import type { HostInvoke } from "./pictures-tab.view";

const NO_TEXT = "No readable text was found in this picture. Photograph the text straight on, filling the frame, in even light.";

type Row = BatchRow<File>;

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
  const listening = new AbortController();
  const { signal } = listening;

  fillLanguageOptions(target, false);
  target.value = "spa_Latn";
  filesInput.accept = `${ACCEPT_LIST},${PICTURE_ACCEPT}`;

  // The host's message already says what failed ("could not open the folder: …").
  const reveal = (folder: string) => {
    batch.showError("");
    batchReveal(host, folder).catch((failure: unknown) => {
      const message = errorMessage(failure);
      batch.showError(message.charAt(0).toUpperCase() + message.slice(1));
    });
  };

  const translateTexts = (context: RowContext, source: string) => async (texts: string[]) => {
    const out: string[] = [];
    for (const text of texts) out.push(await translateRunText(text, { ...context, source, engine: args.engine }));
    return out;
  };

  const translateDocumentRow = async (row: Row, format: DocumentFormat, context: RowContext): Promise<BatchOutput> => {
    let seenTotal = 0;
    const bytes = new Uint8Array(await row.file.arrayBuffer());
    const translated = await runDocumentOffPage(
      { format, bytes, target: floresToBcp47(context.target), base64: true },
      {
        translate: (texts, source) => translateTexts(context, source)(texts),
        onProgress: (done, total) => {
          for (const event of partEvents(done, total, seenTotal)) context.progress.observe(event);
          seenTotal = Math.max(seenTotal, total);
          row.parts = { done, total };
        },
      },
      context.signal,
    );
    const name = outputName(row.file.name, format, context.target);
    // Binary formats and RTF (one character per byte) are their bytes alone. Text formats come
    // back in their own encoding: the bytes are the file, the text is for corrections, which
    // are written in the same encoding.
    if (!translated.text) return { name, bytes: translated.bytes, base64: translated.base64 };
    const { text, encoding, bom } = translated.text;
    return { name, text, bytes: translated.bytes, base64: translated.base64, encodeText: (edited) => encodeTextFile(edited, encoding, bom).bytes };
  };

  const translatePictureRow = async (row: Row, context: RowContext): Promise<BatchOutput> => {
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

  // Bytes go as base64, made by the document worker (here only for a correction's few bytes):
  // as an array of numbers a document of some megabytes held the page's thread for seconds to
  // send, and the host's to read.
  const write = (folder: string, output: BatchOutput) =>
    batchWrite(host, {
      folder,
      name: output.name,
      text: output.bytes ? null : (output.text ?? null),
      bytesBase64: output.bytes ? (output.base64 ?? fromByteArray(output.bytes)) : null,
    });

  const batch: BatchList<File> = new BatchList<File>(
    {
      target: () => target.value,
      tier: args.tier,
      openFolder: (folder) => batchOpenFolder(host, folder),
      glossary: (runTarget) => glossaryForPair("auto", runTarget),
      translate: (row, context) => (row.kind === "picture" ? translatePictureRow(row, context) : translateDocumentRow(row, row.kind, context)),
      write,
      every: (ms, work) => {
        const ticker = setInterval(work, ms);
        return () => clearInterval(ticker);
      },
    },
    () => draw(batch.picture()),
  );

  const rowActions: Record<RowAction, (row: Row) => void> = {
    up: (row) => batch.move(row.id, -1),
    down: (row) => batch.move(row.id, 1),
    retry: (row) => batch.retry(row.id),
    edit: (row) => openEditor(row),
    open: (row) => row.folder && reveal(row.folder),
    remove: (row) => batch.remove(row.id),
  };

  const draw = (picture: BatchPicture<File>) => {
    const items = picture.rows.map((shown) => {
      const { row } = shown;
      const item = doc.createElement("li");
      item.className = shown.className;
      item.dataset.rowId = row.id;
      const position = doc.createElement("span");
      position.className = "batch-index";
      position.textContent = String(shown.position);
      const name = doc.createElement("span");
      name.className = "batch-name";
      name.textContent = shown.name;
      name.title = shown.name;
      const kind = doc.createElement("small");
      kind.className = "batch-kind";
      kind.textContent = shown.kind;
      name.append(" ", kind);
      const state = doc.createElement("span");
      state.className = "batch-state";
      state.textContent = shown.state;
      const actions = doc.createElement("span");
      actions.className = "batch-row-actions";
      for (const { action, label, text, disabled } of shown.buttons) {
        const made = doc.createElement("button");
        made.type = "button";
        made.className = "cb-btn cb-btn--small";
        made.textContent = text;
        made.setAttribute("aria-label", label);
        made.disabled = disabled;
        made.addEventListener("click", () => rowActions[action](row), { signal });
        actions.append(made);
      }
      item.append(position, name, state, actions);
      if (shown.progress) {
        const runStatus = doc.createElement("div");
        runStatus.className = "batch-run";
        item.append(runStatus);
        renderRunStatus(runStatus, shown.progress.snapshot, { unit: shown.progress.unit, firstRun: false, planningLabel: shown.progress.planningLabel });
      }
      return item;
    });
    list.replaceChildren(...items);
    runButton.disabled = picture.runDisabled;
    if (picture.runLabel !== undefined) runButton.textContent = picture.runLabel;
    openButton.hidden = picture.openHidden;
    clearButton.hidden = picture.clearHidden;
    stopButton.hidden = picture.stopHidden;
    headline.textContent = picture.headline;
    hint.textContent = picture.hint;
    showLine(error, picture.error);
    status.textContent = picture.status;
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
    // The dialog's listeners end with it; the tab's dispose closes it.
    const open = new AbortController();
    const listen = open.signal;
    const close = () => {
      veil.remove();
      open.abort();
    };
    signal.addEventListener("abort", close, { signal: listen });
    const cancel = doc.createElement("button");
    cancel.type = "button";
    cancel.className = "cb-btn";
    cancel.textContent = "Cancel";
    cancel.addEventListener("click", close, { signal: listen });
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
        batch.showError(`Could not save your correction: ${errorMessage(failure)}`);
        return;
      }
      output.text = edited;
      output.bytes = bytes;
      output.base64 = undefined;
      close();
      batch.corrected(row, output);
    }, { signal: listen });
    actions.append(cancel, save);
    box.append(heading, note, text, actions);
    veil.append(box);
    veil.addEventListener("click", (event) => {
      if (event.target === veil) close();
    }, { signal: listen });
    doc.addEventListener("keydown", (event) => {
      if (event.key === "Escape") close();
    }, { signal: listen });
    doc.body.append(veil);
    text.focus();
  };

  const unwireDropZone = wireDropZone(drop, filesInput, (files) => void batch.add(files, false));
  folderInput.addEventListener("change", () => {
    const files = Array.from(folderInput.files ?? []);
    folderInput.value = "";
    if (files.length) void batch.add(files, true);
  }, { signal });
  addFolder.addEventListener("click", () => folderInput.click(), { signal });
  runButton.addEventListener("click", () => void batch.run(), { signal });
  stopButton.addEventListener("click", () => batch.stopRun(), { signal });
  openButton.addEventListener("click", () => {
    const folder = batch.latestFolder;
    if (folder) reveal(folder);
  }, { signal });
  clearButton.addEventListener("click", () => batch.clearDone(), { signal });
  draw(batch.picture());

  return {
    accept: (file) => void batch.add([file], false),
    dispose: () => {
      listening.abort();
      unwireDropZone();
    },
  };
}
