// The PDF tab: a PDF's text layer read page by page, rebuilt into paragraphs, translated one
// block at a time, and saved as plain text.
import { RateEstimator, etaWords } from "../ui/progress";
import { errorMessage } from "../ui/errors";
import { fillLanguageOptions } from "../ui/prefs.view";
import type { EngineTabArgs, TabHandle } from "../ui/tabs.view";
import { abortError, glossaryForPair, isAbortError } from "../pipeline/index";
import { byId } from "../ui/dom.view";
import { downloadBlob, showLine, wireDropZone } from "../ui/drop-zone.view";
import { savedLine } from "../ui/saved-download";
import { isScanPage, pdfSaveName, pdfTranslationText, readPdfPages, type PdfLibrary, type PdfPageResult } from "./pdf-layout";
import { documentLanguage } from "./document-language";
import { translateRunText } from "./run-text";

const FIRST_NAME = "Drop a PDF here, or click to pick one";
const FIRST_HINT = "Read page by page on this machine — nothing is uploaded";
const NO_TEXT_LAYER =
  "This PDF has no text layer — every page is a scan. Desktop reads pictures with your computer’s own recognizer: open the Pictures tab and give it a screenshot or an exported page image.";
const HAS_LETTER = /\p{L}/u;

let library: Promise<PdfLibrary> | undefined;

// The library reads a page's text with for await over a ReadableStream, which WebKitGTK's
// streams cannot do yet; this gives them the reader-driven iterator they lack.
function letStreamsIterate(): void {
  const proto = ReadableStream.prototype as unknown as Record<symbol, unknown>;
  if (typeof proto[Symbol.asyncIterator] === "function") return;
  proto[Symbol.asyncIterator] = async function* (this: ReadableStream<unknown>) {
    const reader = this.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  };
}

/** The PDF library with its worker, both embedded in the application; loaded once, on first use. */
export function loadPdfLibrary(): Promise<PdfLibrary> {
  library ??= (async () => {
    letStreamsIterate();
    // The legacy build: the modern one calls functions that WebKitGTK's engine does not have yet.
    const [pdfjs, worker] = await Promise.all([
      import("pdfjs-dist/legacy/build/pdf.mjs"),
      import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
    ]);
    pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
    return pdfjs as unknown as PdfLibrary;
  })();
  library.catch(() => {
    library = undefined;
  });
  return library;
}

export function mountPdfView(args: EngineTabArgs, doc: Document = document): TabHandle {
  const target = byId<HTMLSelectElement>(doc, "pdf-to");
  const drop = byId<HTMLElement>(doc, "pdf-drop");
  const fileName = byId<HTMLElement>(doc, "pdf-filename");
  const hint = byId<HTMLElement>(doc, "pdf-hint");
  const chooser = byId<HTMLInputElement>(doc, "pdf-file");
  const runButton = byId<HTMLButtonElement>(doc, "pdf-run");
  const stopButton = byId<HTMLButtonElement>(doc, "pdf-cancel");
  const saveButton = byId<HTMLButtonElement>(doc, "pdf-save");
  const status = byId<HTMLElement>(doc, "pdf-status");
  const progress = byId<HTMLElement>(doc, "pdf-progress");
  const bar = byId<HTMLProgressElement>(doc, "pdf-bar");
  const progressLabel = byId<HTMLElement>(doc, "pdf-progress-label");
  const error = byId<HTMLElement>(doc, "pdf-error");
  const pagesArea = byId<HTMLElement>(doc, "pdf-pages");

  fillLanguageOptions(target, false);
  target.value = "spa_Latn";
  fileName.textContent = FIRST_NAME;
  hint.textContent = FIRST_HINT;

  let file: File | undefined;
  let stop: AbortController | undefined;
  let results: PdfPageResult[] = [];
  let resultTarget = target.value;

  const clearShown = () => {
    showLine(error, "");
    pagesArea.replaceChildren();
    pagesArea.hidden = true;
    results = [];
    status.textContent = "";
    saveButton.hidden = true;
  };

  const choose = (chosen: File) => {
    clearShown();
    if (!/\.pdf$/i.test(chosen.name)) {
      file = undefined;
      runButton.disabled = true;
      fileName.textContent = FIRST_NAME;
      hint.textContent = FIRST_HINT;
      showLine(error, `"${chosen.name}" is not a PDF. For Word files and subtitles use the Documents tab; for a photo or screenshot use Pictures.`);
      return;
    }
    file = chosen;
    fileName.textContent = chosen.name;
    hint.textContent = `${(chosen.size / 1048576).toFixed(1)} MB — read page by page on this machine`;
    runButton.disabled = stop !== undefined;
  };

  const run = async () => {
    if (!file || stop) return;
    const runFile = file;
    clearShown();
    const runTarget = target.value;
    const runResults: PdfPageResult[] = [];
    results = runResults;
    resultTarget = runTarget;
    const controller = new AbortController();
    stop = controller;
    runButton.disabled = true;
    stopButton.hidden = false;
    progress.hidden = false;
    bar.value = 0;
    progressLabel.textContent = "Reading the PDF…";
    try {
      const glossary = await glossaryForPair("auto", runTarget);
      const pdfjs = await loadPdfLibrary();
      const bytes = new Uint8Array(await runFile.arrayBuffer());
      const pages = await readPdfPages(
        pdfjs,
        bytes,
        (i, n) => {
          progressLabel.textContent = `Reading page ${i} of ${n}…`;
          bar.value = Math.round((i / n) * 10);
        },
        controller.signal,
      );
      const textPages = pages.filter((page) => !isScanPage(page));
      if (textPages.length === 0) {
        showLine(error, NO_TEXT_LAYER);
        return;
      }
      const skipped = pages.length - textPages.length;
      if (skipped > 0) status.textContent = `${skipped} of ${pages.length} pages are scans with no text layer and will be skipped.`;

      const source = await documentLanguage(textPages.flatMap((page) => page.blocks.map((block) => block.text)));
      const total = textPages.reduce((sum, page) => sum + page.blocks.filter((b) => HAS_LETTER.test(b.text)).length, 0);
      let done = 0;
      const rate = new RateEstimator();
      let lastFinished: number | undefined;
      for (const page of textPages) {
        if (controller.signal.aborted) throw abortError();
        const head = doc.createElement("h3");
        head.className = "pdf-page-head";
        head.textContent = `Page ${page.page}`;
        pagesArea.append(head);
        pagesArea.hidden = false;
        const texts: string[] = [];
        for (const block of page.blocks) {
          if (controller.signal.aborted) throw abortError();
          const paragraph = doc.createElement("p");
          paragraph.dir = block.rtl ? "rtl" : "auto";
          pagesArea.append(paragraph);
          if (!HAS_LETTER.test(block.text)) {
            paragraph.className = "pdf-block pdf-block--asis";
            paragraph.textContent = block.text;
            texts.push(block.text);
            continue;
          }
          paragraph.className = "pdf-block pending";
          paragraph.textContent = "· translating ·";
          const translation = await translateRunText(block.text, {
            source,
            target: runTarget,
            tier: args.tier(),
            engine: args.engine,
            signal: controller.signal,
            glossary,
          });
          paragraph.textContent = translation;
          paragraph.classList.remove("pending");
          texts.push(translation);
          done++;
          const now = performance.now();
          if (lastFinished !== undefined) rate.add(now - lastFinished);
          lastFinished = now;
          bar.value = 10 + Math.round((done / Math.max(1, total)) * 90);
          const left = etaWords(rate.remainingMs(total - done));
          progressLabel.textContent = `Page ${page.page} — ${done} of ${total} paragraphs${left ? ` · ${left} left` : ""}`;
        }
        runResults.push({ page: page.page, texts });
        saveButton.hidden = false;
      }
      status.textContent = "Done.";
    } catch (failure) {
      if (controller.signal.aborted || isAbortError(failure)) {
        const k = runResults.length;
        status.textContent = k > 0 ? `Stopped — ${k} finished ${k === 1 ? "page is" : "pages are"} still saveable.` : "Stopped.";
      } else {
        showLine(error, `Reading this PDF failed: ${errorMessage(failure)}`);
      }
    } finally {
      stop = undefined;
      stopButton.hidden = true;
      runButton.disabled = !file;
      progress.hidden = true;
    }
  };

  const listening = new AbortController();
  const { signal } = listening;
  const unwireDrop = wireDropZone(drop, chooser, (files) => choose(files[0]));
  runButton.addEventListener("click", () => void run(), { signal });
  stopButton.addEventListener("click", () => stop?.abort(), { signal });
  saveButton.addEventListener("click", () => {
    if (!file || results.length === 0) return;
    const blob = new Blob([pdfTranslationText(results)], { type: "text/plain;charset=utf-8" });
    // The translation is plain text: the line names the .txt it became.
    downloadBlob(doc, blob, pdfSaveName(file.name, resultTarget), (path) => (status.textContent = savedLine(path)));
  }, { signal });

  return {
    accept: (dropped) => choose(dropped),
    dispose() {
      listening.abort();
      unwireDrop();
    },
  };
}
