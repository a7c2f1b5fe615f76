// A tab's drop zone: a click, Enter or Space opens its file chooser, a drag over it marks it,
// and dropped or chosen files are handed on; the chooser is emptied so a file can come again.

import { listen } from "../bridge/index";
import { onDownloadSaved } from "../bridge/events";
import { savedDownload } from "./saved-download";

/** Returns the function that removes the zone's listeners. */
export function wireDropZone(zone: HTMLElement, chooser: HTMLInputElement, onFiles: (files: File[]) => void): () => void {
  const listening = new AbortController();
  const { signal } = listening;
  zone.addEventListener("click", () => chooser.click(), { signal });
  zone.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      chooser.click();
    }
  }, { signal });
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("over");
  }, { signal });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"), { signal });
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    // The window's router would hand the first file to a tab chosen by its extension.
    event.stopPropagation();
    zone.classList.remove("over");
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length) onFiles(files);
  }, { signal });
  chooser.addEventListener("change", () => {
    const files = Array.from(chooser.files ?? []);
    chooser.value = "";
    if (files.length) onFiles(files);
  }, { signal });
  return () => listening.abort();
}

export function showLine(element: HTMLElement, text: string): void {
  element.textContent = text;
  element.hidden = text === "";
}

/**
 * Downloads through a temporary object URL and a hidden link; the URL is revoked a second later.
 * `onSaved` gets the path the desktop shell saved the file under, once it says so.
 */
export function downloadBlob(doc: Document, blob: Blob, name: string, onSaved?: (path: string) => void): void {
  if (onSaved) {
    const stop = onDownloadSaved(listen, (payload) => {
      const saved = savedDownload(payload);
      if (saved?.name !== name) return;
      stop();
      onSaved(saved.path);
    });
  }
  const url = URL.createObjectURL(blob);
  const link = doc.createElement("a");
  link.href = url;
  link.download = name;
  link.hidden = true;
  doc.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/**
 * The blob's bytes as standard base64, without a data: prefix. The browser encodes it natively
 * and answers later, so even a file of many megabytes never holds up the page.
 */
export function readAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(new Error("could not read that file"));
    reader.readAsDataURL(file);
  });
}
