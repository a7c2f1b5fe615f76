// Marks the main page's first paint with its interface (the install screen or the main
// interface, whichever start-up shows), so the figure can be read from outside the page.

export const FIRST_PAINT_MARK = "parlowen:first-paint";

const SCREENS = ["install", "main-ui"];

/**
 * Puts one `performance.mark` right after the first frame that shows a screen; resolves then,
 * so work the first frame does not need can wait for it.
 */
export function markFirstPaint(doc: Document = document): Promise<void> {
  const view = doc.defaultView;
  if (!view || typeof view.performance?.mark !== "function") return Promise.resolve();
  const shown = () => SCREENS.some((id) => doc.getElementById(id)?.classList.contains("visible"));
  return new Promise((resolve) => {
    // A task posted from a frame callback runs once that frame has been painted.
    const markAfterFrame = () => {
      markStep("shown");
      view.requestAnimationFrame(() => {
        markStep("frame");
        view.setTimeout(() => {
          view.performance.mark(FIRST_PAINT_MARK);
          resolve();
        });
      });
    };
    if (shown()) {
      markAfterFrame();
      return;
    }
    const observer = new view.MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      markAfterFrame();
    });
    for (const id of SCREENS) {
      const screen = doc.getElementById(id);
      if (screen) observer.observe(screen, { attributes: true, attributeFilter: ["class"] });
    }
  });
}

/** A start-up step for the benchmark's breakdown of the time before the first paint. */
export function markStep(name: string): void {
  try {
    performance.mark(`parlowen:${name}`);
  } catch {
    // marks are only for measuring
  }
}
