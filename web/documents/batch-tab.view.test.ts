// @vitest-environment jsdom
// The Batch tab over a host that writes into a made-up folder and an engine that marks what
// it translated.
import "fake-indexeddb/auto";
// jsdom's files cannot be read; Node's can.
import { File as NodeFile } from "node:buffer";
import { describe, expect, it } from "vitest";
import type { EngineAdapter } from "../pipeline/index";
import { mountBatchView } from "./batch-tab.view";
import { BATCH_VIEW } from "./template";

const engine: EngineAdapter = { id: "test", where: "device", translate: async (text) => `[es] ${text}` };

/** Resolves once the test holds of the page, checking on every change to it. */
function pageBecomes(test: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (test()) return resolve();
    const observer = new MutationObserver(() => {
      if (!test()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const rowNames = () => [...document.querySelectorAll(".batch-row .batch-name")].map((name) => name.firstChild?.textContent);
const rowButton = (label: string) => document.querySelector<HTMLButtonElement>(`.batch-row button[aria-label="${label}"]`)!;

/** A Batch tab whose one text file has been translated and written. */
async function tabWithAFinishedRow() {
  document.body.innerHTML = BATCH_VIEW;
  const commands: { command: string; args: Record<string, unknown> }[] = [];
  const host = async (command: string, args: Record<string, unknown>) => {
    commands.push({ command, args });
    if (command === "batch_open_folder") return `/out/${args.folder}`;
    if (command === "batch_write") return `/out/${args.folder}/${args.name}`;
    return null;
  };
  const tab = mountBatchView({ engine, tier: () => "best" }, document, host as never);
  tab.accept!(new NodeFile(["The garden needs water."], "notes.txt") as unknown as File);
  await pageBecomes(() => text("#batch-status") !== "");
  return { tab, commands };
}

describe("the Batch tab", () => {
  it("draws a finished row with its file, and the run's outcome", async () => {
    const { commands } = await tabWithAFinishedRow();
    expect([text("#batch-status"), text(".batch-row .batch-state")]).toEqual(["1 translated → /out/Parlowen.es", "notes.es.txt"]);
    expect(text(".batch-row .batch-state")).toBe("notes.es.txt");
    expect(text("#batch-filename")).toBe("1 of 1 ready");
    expect([...document.querySelectorAll(".batch-row button")].map((b) => b.textContent)).toEqual(["Edit", "Open the folder", "Remove"]);
    const written = commands.find((c) => c.command === "batch_write")!.args;
    // The file's bytes go as base64: an array of numbers takes seconds to send for a large file.
    expect(written.bytes).toBeUndefined();
    const bytes = Buffer.from(written.bytesBase64 as string, "base64");
    expect([written.folder, written.name, new TextDecoder().decode(bytes)]).toEqual(["Parlowen.es", "notes.es.txt", "[es] The garden needs water."]);
  });

  it.each([
    ["its correction dialog closes on Escape, its buttons and folder input act", false],
    ["it closes its dialog, and nothing acts any more", true],
  ])("disposed %#: %s", async (_, disposed) => {
    const { tab, commands } = await tabWithAFinishedRow();
    rowButton("Edit the translation of notes.txt").click();
    expect(document.querySelector(".batch-editor")).not.toBeNull();
    if (disposed) {
      tab.dispose();
      expect(document.querySelector(".batch-editor")).toBeNull();
    } else {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      expect(document.querySelector(".batch-editor")).toBeNull();
    }

    (document.getElementById("batch-saveall") as HTMLButtonElement).click();
    expect(commands.filter((c) => c.command === "batch_reveal")).toHaveLength(disposed ? 0 : 1);
    const folder = document.getElementById("batch-folder") as HTMLInputElement;
    Object.defineProperty(folder, "files", { value: [new NodeFile(["x"], "more.txt")], configurable: true });
    folder.dispatchEvent(new Event("change"));
    rowButton("Remove notes.txt").click();
    expect(rowNames()).toEqual(disposed ? ["notes.txt"] : ["more.txt"]);
  });
});
