// The region picker: the captured screen under a dark veil; a drag selects the region to
// recognise, Esc gives up. Once a choice is sent all input is ignored.

import { ocrCancel, ocrGetScreen, ocrRegion } from "../bridge/commands";
import { bigEnough, dragRect, pictureRect, regionFractions, type Point } from "./picker-logic";

export interface PickerDeps {
  doc: Document;
  win: Window;
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
}

/** Returns the function that removes the picker's listeners. */
export function startPicker({ doc, win, invoke }: PickerDeps): () => void {
  const canvas = doc.getElementById("shot") as HTMLCanvasElement;
  const context = canvas.getContext("2d");
  const picture = new Image();
  let loaded = false;
  let dragging = false;
  let done = false;
  let from: Point = { x: 0, y: 0 };
  let to: Point = { x: 0, y: 0 };

  // The host ends the scan on cancel; whatever else went wrong, the full-screen picker
  // must not stay up with no way out.
  const cancel = () => ocrCancel(invoke).catch((error) => console.error("[ocr] cancel failed:", error));

  function draw(): void {
    if (!loaded || !context) return;
    canvas.width = win.innerWidth;
    canvas.height = win.innerHeight;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    context.fillStyle = "rgba(0, 0, 0, 0.45)";
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (!dragging) return;
    const rect = dragRect(from, to);
    if (rect.width === 0 || rect.height === 0) return;
    const source = pictureRect(rect, { width: picture.naturalWidth, height: picture.naturalHeight }, canvas);
    context.drawImage(picture, source.left, source.top, source.width, source.height, rect.left, rect.top, rect.width, rect.height);
    context.strokeStyle = "#4f8cff";
    context.lineWidth = 1.5;
    context.strokeRect(rect.left + 0.5, rect.top + 0.5, rect.width, rect.height);
  }

  const at = (event: MouseEvent): Point => ({ x: event.clientX, y: event.clientY });

  const listening = new AbortController();
  const { signal } = listening;
  canvas.addEventListener("mousedown", (event) => {
    if (!loaded || done) return;
    dragging = true;
    from = to = at(event);
    draw();
  }, { signal });
  canvas.addEventListener("mousemove", (event) => {
    if (!dragging) return;
    to = at(event);
    draw();
  }, { signal });
  canvas.addEventListener("mouseup", (event) => {
    if (!dragging || done) return;
    dragging = false;
    to = at(event);
    const rect = dragRect(from, to);
    if (!bigEnough(rect)) {
      draw();
      return;
    }
    done = true;
    ocrRegion(invoke, regionFractions(rect, canvas.width, canvas.height)).catch((error) => {
      console.error("[ocr] region failed:", error);
      void cancel();
    });
  }, { signal });
  doc.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || done) return;
    done = true;
    void cancel();
  }, { signal });
  win.addEventListener("resize", draw, { signal });

  picture.onload = () => {
    loaded = true;
    draw();
  };
  ocrGetScreen(invoke).then(
    (base64) => {
      picture.src = `data:image/png;base64,${String(base64)}`;
    },
    () => void cancel(),
  );
  return () => listening.abort();
}
