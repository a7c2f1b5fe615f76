// A window-wide drop target: any file dropped anywhere is routed to its tab by extension.

import { routeFile } from "./shell-logic";

export function installDropRouter(
  options: { onFile: (tab: string, file: File) => void; onUnknown: (name: string) => void },
  win: Window = window,
): () => void {
  const body = win.document.body;
  // Enter and leave fire for every nested element, so the outline follows a counter.
  let depth = 0;
  const enter = (event: DragEvent) => {
    event.preventDefault();
    depth++;
    body.classList.add("is-dropping");
  };
  const over = (event: DragEvent) => event.preventDefault();
  const leave = () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) body.classList.remove("is-dropping");
  };
  const drop = (event: DragEvent) => {
    event.preventDefault();
    depth = 0;
    body.classList.remove("is-dropping");
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    const tab = routeFile(file.name);
    if (tab) options.onFile(tab, file);
    else options.onUnknown(file.name);
  };
  const listening = new AbortController();
  const { signal } = listening;
  win.addEventListener("dragenter", enter, { signal });
  win.addEventListener("dragover", over, { signal });
  win.addEventListener("dragleave", leave, { signal });
  win.addEventListener("drop", drop, { signal });
  return () => listening.abort();
}

export function unknownFileMessage(name: string): string {
  return `Parlowen does not open "${name}". Try a document, a PDF, a picture, or a video or audio file.`;
}
