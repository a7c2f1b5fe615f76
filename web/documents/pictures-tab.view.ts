// The Pictures tab: one picture's text, recognised by the host, translated line by line.
import { ocrFile } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { errorMessage } from "../ui/errors";
import { fillLanguageOptions } from "../ui/prefs.view";
import type { EngineTabArgs, TabHandle } from "../ui/tabs.view";
import { abortError, glossaryForPair, isAbortError, pictureLines } from "../pipeline/index";
import { byId } from "../ui/dom.view";
import { readAsBase64, showLine, wireDropZone } from "../ui/drop-zone.view";
import { NO_TEXT_IN_PICTURE, PICTURE_ACCEPT, pictureRefusal } from "./pictures";
import { translateRunText } from "./run-text";

const FIRST_NAME = "Drop a picture here, or click to pick one";
const FIRST_HINT = "PNG · JPEG · WebP · GIF · BMP · TIFF — read by this computer, never uploaded";
const PENDING = "· translating ·";

export type HostInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export function mountPicturesView(args: EngineTabArgs, doc: Document = document, host: HostInvoke = invoke): TabHandle {
  const target = byId<HTMLSelectElement>(doc, "pics-to");
  const drop = byId<HTMLElement>(doc, "pics-drop");
  const preview = byId<HTMLImageElement>(doc, "pics-preview");
  const fileName = byId<HTMLElement>(doc, "pics-filename");
  const hint = byId<HTMLElement>(doc, "pics-hint");
  const chooser = byId<HTMLInputElement>(doc, "pics-file");
  const runButton = byId<HTMLButtonElement>(doc, "pics-run");
  const stopButton = byId<HTMLButtonElement>(doc, "pics-cancel");
  const status = byId<HTMLElement>(doc, "pics-status");
  const error = byId<HTMLElement>(doc, "pics-error");
  const rows = byId<HTMLElement>(doc, "pics-rows");

  fillLanguageOptions(target, false);
  target.value = "spa_Latn";
  chooser.accept = PICTURE_ACCEPT;
  fileName.textContent = FIRST_NAME;
  hint.textContent = FIRST_HINT;

  let file: File | undefined;
  let stop: AbortController | undefined;
  let previewUrl: string | undefined;

  const releasePreview = () => {
    if (previewUrl) URL.revokeObjectURL(previewUrl);
    previewUrl = undefined;
    preview.removeAttribute("src");
    preview.hidden = true;
  };

  const choose = (chosen: File) => {
    showLine(error, "");
    rows.replaceChildren();
    status.textContent = "";
    const refusal = pictureRefusal(chosen.name);
    if (refusal) {
      file = undefined;
      runButton.disabled = true;
      fileName.textContent = FIRST_NAME;
      hint.textContent = FIRST_HINT;
      releasePreview();
      showLine(error, refusal);
      return;
    }
    file = chosen;
    fileName.textContent = chosen.name;
    hint.textContent = `${(chosen.size / 1024).toFixed(1)} KB — read by this computer, never uploaded`;
    releasePreview();
    previewUrl = URL.createObjectURL(chosen);
    preview.src = previewUrl;
    preview.hidden = false;
    runButton.disabled = stop !== undefined;
  };

  const run = async () => {
    if (!file || stop) return;
    const runFile = file;
    showLine(error, "");
    rows.replaceChildren();
    const runTarget = target.value;
    const controller = new AbortController();
    stop = controller;
    runButton.disabled = true;
    stopButton.hidden = false;
    status.textContent = "Reading the picture…";
    try {
      const imageBase64 = await readAsBase64(runFile);
      if (controller.signal.aborted) throw abortError();
      const text = await ocrFile(host, imageBase64);
      const lines = pictureLines(typeof text === "string" ? text : "");
      if (lines.length === 0) {
        showLine(error, NO_TEXT_IN_PICTURE);
        status.textContent = "";
        return;
      }
      const cells = lines.map((line) => {
        const row = doc.createElement("div");
        row.className = "pics-row";
        const source = doc.createElement("p");
        source.className = "pics-src";
        source.textContent = line;
        const translated = doc.createElement("p");
        translated.className = "pics-dst pending";
        translated.textContent = PENDING;
        row.append(source, translated);
        rows.append(row);
        return translated;
      });
      const glossary = await glossaryForPair("auto", runTarget);
      for (let i = 0; i < lines.length; i++) {
        status.textContent = `Translating — ${i + 1} of ${lines.length}`;
        const translation = await translateRunText(lines[i], {
          target: runTarget,
          tier: args.tier(),
          engine: args.engine,
          signal: controller.signal,
          glossary,
        });
        cells[i].textContent = translation;
        cells[i].classList.remove("pending");
      }
      status.textContent = "Done.";
    } catch (failure) {
      if (controller.signal.aborted || isAbortError(failure)) {
        status.textContent = "Stopped.";
      } else {
        showLine(error, `Reading this picture failed: ${errorMessage(failure)}`);
        status.textContent = "";
      }
    } finally {
      stop = undefined;
      stopButton.hidden = true;
      runButton.disabled = !file;
    }
  };

  const listening = new AbortController();
  const { signal } = listening;
  const unwireDrop = wireDropZone(drop, chooser, (files) => choose(files[0]));
  runButton.addEventListener("click", () => void run(), { signal });
  stopButton.addEventListener("click", () => stop?.abort(), { signal });

  return {
    accept: (dropped) => choose(dropped),
    dispose() {
      listening.abort();
      unwireDrop();
    },
  };
}
