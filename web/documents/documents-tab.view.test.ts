// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { File as NodeFile } from "node:buffer";
import { MessageChannel } from "node:worker_threads";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { EngineAdapter } from "../pipeline/index";

import { engineTabArgs } from "../ui/tabs.view";
import { DOCUMENTS_VIEW } from "./template";
import { createDocumentsTab } from "./documents-tab.view";
import { type MessagePortLike, serveDocumentRuns } from "./document-run";

/** A worker whose other end serves document runs over a real message channel, as the page's worker does. */
class ChannelWorker {
  static made: ChannelWorker[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { message: string }) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  terminated = false;
  private readonly channel = new MessageChannel();
  constructor() {
    ChannelWorker.made.push(this);
    serveDocumentRuns(this.channel.port1 as unknown as MessagePortLike);
    this.channel.port2.on("message", (data) => this.onmessage?.({ data }));
  }
  postMessage(message: unknown, transfer: ArrayBuffer[]) {
    this.channel.port2.postMessage(message, transfer);
  }
  terminate() {
    this.terminated = true;
    this.channel.port1.close();
    this.channel.port2.close();
  }
}

/** Job commands answered when the test says so. */
function pendingHost() {
  const calls: { command: string; args: Record<string, unknown>; answer(value: unknown): void }[] = [];
  const invoke = (command: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve) => calls.push({ command, args, answer: resolve }));
  return { calls, invoke };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Resolves once the test holds of the page, checking on every change to it. */
function pageBecomes(test: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!test()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, characterData: true, subtree: true });
  });
}

const text = (id: string) => document.getElementById(id)!.textContent;

describe("Documents tab", () => {
  beforeEach(() => {
    document.body.innerHTML = DOCUMENTS_VIEW;
  });

  it("offers Resume for a stored job, but drops a late answer for a key no longer chosen", async () => {
    const host = pendingHost();
    const tab = createDocumentsTab(engineTabArgs("best"), document, host.invoke as never);
    tab.accept!(new File(["x".repeat(2048)], "report.docx"));
    expect(host.calls.map((c) => [c.command, c.args.key])).toEqual([["job_load", "report.docx|2048|spa_Latn"]]);
    expect(text("docs-hint")).toBe("2.0 KB · .docx — translated on this machine, format preserved");

    const to = document.getElementById("docs-to") as HTMLSelectElement;
    to.value = "deu_Latn";
    to.dispatchEvent(new Event("change"));
    host.calls[0].answer('[["Hello","Hola"]]');
    await flush();
    expect(text("docs-run")).toBe("Translate");
    expect(text("docs-status")).toBe("");

    host.calls[1].answer('[["Hello","Hallo"],["Bye","Tschüss"]]');
    await flush();
    expect(text("docs-run")).toBe("Resume");
    expect(text("docs-status")).toBe("2 finished parts from an earlier session — Resume picks up from there.");
  });

  it("refuses a file it cannot read with the list of formats, shown as text", () => {
    const host = pendingHost();
    const tab = createDocumentsTab(engineTabArgs("best"), document, host.invoke as never);
    tab.accept!(new File(["%PDF"], "<b>scan</b>.pdf"));
    expect(text("docs-error")).toBe(
      '"<b>scan</b>.pdf" is not a format this view can read. Use .docx, .pptx, .xlsx, .epub, .xlf, .xliff, .rtf, .srt, .vtt, .txt, .md, .csv.',
    );
    expect(document.getElementById("docs-error")!.hidden).toBe(false);
    expect((document.getElementById("docs-run") as HTMLButtonElement).disabled).toBe(true);
    expect(host.calls).toEqual([]);
  });

  it("records the run's language in an XLIFF file and says so when the file named another", async () => {
    const host = pendingHost();
    const engine: EngineAdapter = { id: "same", where: "device", translate: async (text) => text };
    const tab = createDocumentsTab({ engine, tier: () => "best" }, document, host.invoke as never);
    const xlf = `<xliff version="1.2"><file original="a" source-language="en" target-language="ar"><body>
      <trans-unit id="1"><source>Invalid credentials.</source></trans-unit></body></file></xliff>`;
    // jsdom's files cannot be read; Node's can.
    tab.accept!(new NodeFile([xlf], "security.xlf") as unknown as File);
    host.calls[0].answer(null);
    document.getElementById("docs-run")!.click();
    await vi.waitFor(() => expect(text("docs-status") + text("docs-error")).toBe("Done."), { timeout: 20_000 });
    expect(text("docs-done-note")).toBe(
      'security.es.xlf is ready. The file named "ar" as its target language; its targets are now in "es", and the file says so.',
    );

    // Saved: the line names the file the desktop shell wrote, not only the one asked for.
    const heard = new Map<string, (payload: unknown) => void>();
    const callbacks: ((payload: unknown) => void)[] = [];
    Object.defineProperty(window, "__PARLOWEN_IPC__", {
      configurable: true,
      value: {
        invoke: async () => null,
        transformCallback: (callback: (payload: unknown) => void) => callbacks.push(callback) - 1,
        listen: (event: string, id: number) => heard.set(event, callbacks[id]),
        unlisten: (event: string) => heard.delete(event),
      },
    });
    URL.createObjectURL = () => "blob:x";
    document.getElementById("docs-save")!.click();
    heard.get("download-saved")!({ name: "other.es.xlf", path: "/h/Downloads/other.es.xlf" });
    expect(text("docs-status")).toBe("Done.");
    heard.get("download-saved")!({ name: "security.es.xlf", path: "/h/Downloads/security.es (1).xlf" });
    expect(text("docs-status")).toBe("Saved as “security.es (1).xlf” in /h/Downloads");
    expect(heard.has("download-saved")).toBe(false);

    // The next file's refusal stands alone: the last file's "Done." goes with it.
    tab.accept!(new File(["%PDF"], "scan.pdf"));
    expect(text("docs-status")).toBe("");
    expect(text("docs-error")).toMatch(/^"scan\.pdf" is not a format this view can read\./);
    expect(document.getElementById("docs-done")!.hidden).toBe(true);
  });

  it.each<[string, string | Uint8Array, string]>([
    ["notes.srt", "Hello there\nno timings here\n", 'This SRT file holds no cue: no timing line such as "00:00:01,000 --> 00:00:02,000" was found.'],
    // An empty archive: only its end-of-directory record.
    ["empty.docx", Uint8Array.from([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]), "This DOCX file has no word/document.xml"],
  ])("reports %s, which holds nothing of its format, as a failure and not as ready", async (name, content, message) => {
    const engine: EngineAdapter = { id: "same", where: "device", translate: async (t) => t };
    const host = async (command: string) => (command === "job_load" ? null : undefined);
    const tab = createDocumentsTab({ engine, tier: () => "best" }, document, host as never);
    tab.accept!(new NodeFile([content], name) as unknown as File);
    await flush();
    document.getElementById("docs-run")!.click();
    await pageBecomes(() => text("docs-status") === "Done." || text("docs-error") !== "");
    expect(text("docs-error")).toContain(`Translating this document failed: ${message}`);
    expect(document.getElementById("docs-done")!.hidden).toBe(true);
    expect(text("docs-status")).toBe("");
  });

  describe("where the page has workers", () => {
    beforeEach(() => {
      ChannelWorker.made = [];
      vi.stubGlobal("Worker", ChannelWorker);
    });
    afterEach(() => vi.unstubAllGlobals());

    it("reads and writes the document in a worker of the run's own, ended with the run, and saves its job meanwhile", async () => {
      const saved: string[] = [];
      const host = async (command: string, args: Record<string, unknown>) => {
        if (command === "job_save" || command === "job_append") saved.push(String(args.json));
        return null;
      };
      const engine: EngineAdapter = { id: "upper", where: "device", translate: async (text) => text.toUpperCase() };
      const tab = createDocumentsTab({ engine, tier: () => "best" }, document, host as never);
      const lines = Array.from({ length: 30 }, (_, i) => `Line ${i} of the notes says what the team did in week ${i}.`);
      tab.accept!(new NodeFile([lines.join("\n\n")], "notes.txt") as unknown as File);
      await flush();
      document.getElementById("docs-run")!.click();
      await pageBecomes(() => text("docs-status") === "Done." || text("docs-error") !== "");
      expect(text("docs-error")).toBe("");
      expect(ChannelWorker.made.map((w) => w.terminated)).toEqual([true]);
      expect(saved.length).toBeGreaterThan(0);
      expect(text("docs-done-note")).toBe("notes.es.txt is ready.");
    });

    it("fails the run with the worker's own message when the worker dies", async () => {
      const host = async () => null;
      const tab = createDocumentsTab(engineTabArgs("best"), document, host as never);
      vi.stubGlobal("Worker", class extends ChannelWorker {
        override postMessage() {
          setTimeout(() => this.onerror?.({ message: "out of memory" }), 0);
        }
      });
      tab.accept!(new NodeFile(["A long book."], "book.txt") as unknown as File);
      await flush();
      document.getElementById("docs-run")!.click();
      await pageBecomes(() => text("docs-error") !== "");
      expect(text("docs-error")).toBe("Translating this document failed: out of memory");
      expect(ChannelWorker.made[0].terminated).toBe(true);
    });

    it("ends at once on Stop while the worker is still reading", async () => {
      const host = async () => null;
      const tab = createDocumentsTab(engineTabArgs("best"), document, host as never);
      // The worker never answers: it is still reading when Stop is pressed.
      vi.stubGlobal("Worker", class extends ChannelWorker {
        override postMessage() {}
      });
      tab.accept!(new NodeFile(["A long book."], "book.txt") as unknown as File);
      await flush();
      document.getElementById("docs-run")!.click();
      await vi.waitFor(() => expect(ChannelWorker.made).toHaveLength(1));
      document.getElementById("docs-cancel")!.click();
      await pageBecomes(() => text("docs-status") === "Stopped.");
      expect(ChannelWorker.made[0].terminated).toBe(true);
      expect((document.getElementById("docs-run") as HTMLButtonElement).disabled).toBe(false);
    });
  });

  it("translates every part of a document from the language of the whole", async () => {
    const calls: { text: string; source: string }[] = [];
    const engine: EngineAdapter = {
      id: "recording",
      where: "device",
      translate: async (text, _target, source) => {
        calls.push({ text, source });
        return `ES ${text}`;
      },
    };
    const host = async (command: string) => (command === "job_load" ? null : undefined);
    const tab = createDocumentsTab({ engine: engine as never, tier: () => "best" }, document, host as never);
    const kept = "Hola amigos, ¿cómo están hoy? Espero que todos estén muy bien en la oficina.";
    const manual = [
      "When the driver starts, it lists every device that is attached to the bus and reports each one that does not answer.",
      // Alone, the code line passes for Czech and the names for Polish.
      'printf("%s failed to enumerate: %s\\n", xnGetStatusString(it.Error()));',
      "Jan Kowalski, Piotr Nowak, Zbigniew Wiśniewski, Łukasz Dąbrowski",
      "The status string tells you why a device failed, and the error code can be looked up in the table at the end.",
      kept,
    ];
    // jsdom's File cannot be read as bytes; Node's can.
    tab.accept!(new NodeFile([manual.join("\n\n")], "manual.txt") as unknown as File);
    await flush();
    (document.getElementById("docs-run") as HTMLButtonElement).click();
    await pageBecomes(() => text("docs-status") === "Done." || text("docs-error") !== "");
    expect(text("docs-error")).toBe("");
    expect(text("docs-status")).toBe("Done.");
    expect(new Set(calls.map((c) => c.source))).toEqual(new Set(["eng_Latn"]));
    expect(calls.some((c) => c.text.includes("xnGetStatusString"))).toBe(true);
    expect(calls.some((c) => c.text.includes("Kowalski"))).toBe(true);
    // The Spanish line is already in the target language and stays as written.
    expect(calls.some((c) => c.text.includes("Hola"))).toBe(false);
  });
});
