// @vitest-environment jsdom
// The main window's start-up against a host that never answers: once the page ends, every
// host subscription made at start-up is unlistened and the window's own parts hear nothing.
import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { recordListeners } from "../ui/listener-ledger.fixture";

const host = vi.hoisted(() => ({ live: [] as string[] }));

vi.mock("../bridge/index", () => ({
  invoke: () => new Promise(() => undefined),
  listen: (event: string) => {
    host.live.push(event);
    return () => void host.live.splice(host.live.indexOf(event), 1);
  },
}));

describe("the main page's end", () => {
  it("unlistens every host event and ends the shell, the Translate tab, the tabs shown, the drop router and the install screen", async () => {
    document.body.innerHTML = `<div id="app"></div>`;
    const ledger = recordListeners();
    await import("./main");
    expect(host.live.sort()).toEqual(["engine-daemon-state", "engine-install-progress", "hotkey-translate", "ocr-error", "ocr-translate"]);
    document.getElementById("tab-glossary")!.click();
    document.getElementById("tab-docs")!.click();
    await vi.waitFor(() => expect(document.getElementById("view-docs")!.hidden).toBe(false));

    window.dispatchEvent(new Event("pagehide"));
    expect(host.live).toEqual([]);
    const heard = ledger.dispatchAll();
    ledger.stop();
    expect(heard).toEqual([]);
  });
});
