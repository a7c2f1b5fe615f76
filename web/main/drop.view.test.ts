// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installDropRouter } from "./drop.view";
import { createShell } from "./shell.view";
import { MAIN_TEMPLATE } from "./templates";

// jsdom has no DragEvent or DataTransfer: a plain event carries the files the way a drop does.
function drag(type: string, target: EventTarget, files: File[] = []): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { files } });
  target.dispatchEvent(event);
  return event;
}

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  uninstall = undefined;
});

function install() {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  const onFile = vi.fn();
  const onUnknown = vi.fn();
  uninstall = installDropRouter({ onFile, onUnknown });
  return { onFile, onUnknown };
}

const outlined = () => document.body.classList.contains("is-dropping");

describe("the drop outline", () => {
  it("stays while the pointer moves between nested elements and goes when it leaves the last one", () => {
    install();
    const app = document.getElementById("app")!;
    const input = document.getElementById("input")!;
    const steps: [string, EventTarget, boolean][] = [
      ["dragenter", app, true],
      ["dragenter", input, true],
      ["dragleave", app, true],
      ["dragleave", input, false],
      // a stray leave does not push the counter below zero, so the next enter outlines again
      ["dragleave", app, false],
      ["dragenter", app, true],
      ["dragleave", app, false],
    ];
    for (const [type, target, expected] of steps) {
      drag(type, target);
      expect([type, outlined()]).toEqual([type, expected]);
    }
  });

  it("goes on a drop however many enters came before, and the next drag starts from zero", () => {
    install();
    const app = document.getElementById("app")!;
    drag("dragenter", app);
    drag("dragenter", document.getElementById("input")!);
    drag("drop", app);
    expect(outlined()).toBe(false);
    drag("dragenter", app);
    drag("dragleave", app);
    expect(outlined()).toBe(false);
  });

  it("takes the drag and the drop from the browser, so the file is not opened as a page", () => {
    install();
    const events = ["dragenter", "dragover", "drop"].map((type) => drag(type, document.body));
    expect(events.map((e) => e.defaultPrevented)).toEqual([true, true, true]);
  });
});

describe("routing a drop", () => {
  it("uses only the first file", () => {
    const { onFile, onUnknown } = install();
    const first = new File(["a"], "report.pdf");
    drag("drop", document.body, [first, new File(["b"], "photo.png"), new File(["c"], "a.exe")]);
    expect(onFile.mock.calls).toEqual([["pdf", first]]);
    expect(onUnknown).not.toHaveBeenCalled();

    drag("drop", document.body, [new File(["c"], "a.exe"), new File(["a"], "report.pdf")]);
    expect(onUnknown.mock.calls).toEqual([["a.exe"]]);
    expect(onFile).toHaveBeenCalledTimes(1);
  });

  it("does nothing for a drop without files", () => {
    const { onFile, onUnknown } = install();
    drag("drop", document.body, []);
    expect([onFile.mock.calls.length, onUnknown.mock.calls.length]).toEqual([0, 0]);
  });

  it("opens the routed tab and hands it the file", () => {
    document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
    const accept = vi.fn();
    const shell = createShell({ inits: { pics: () => ({ accept, dispose: () => undefined }) }, commands: () => [], onShowTranslate: () => {} });
    uninstall = installDropRouter({ onFile: (tab, file) => shell.openFileInTab(tab, file), onUnknown: () => {} });
    const file = new File(["x"], "scan.TIFF");
    drag("drop", document.getElementById("view-translate")!, [file]);
    const shown = Array.from(document.querySelectorAll<HTMLElement>("[role=tabpanel]")).filter((p) => !p.hidden);
    expect(shown.map((p) => p.id)).toEqual(["view-pics"]);
    expect(accept.mock.calls).toEqual([[file]]);
  });
});
