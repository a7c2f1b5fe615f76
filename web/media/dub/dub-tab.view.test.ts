// @vitest-environment jsdom
// The Dub tab over fakes of recognition, voices, decoding and the offline renderer; the
// pipeline's translate is replaced so each call's source language can be checked.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TranslateOptions, TranslateResult } from "../../pipeline/index";
import { voicesBySize } from "../voices/catalog";
import type { NeuralTts } from "../voices/neural-tts";
import type { AudioBufferLike, OfflineContextLike } from "./mix";
import { DUB_VIEW } from "./template";

const translations = vi.hoisted(() => ({ calls: [] as { text: string; options: TranslateOptions }[] }));
vi.mock("../../pipeline/index", async (original) => ({
  ...(await original<typeof import("../../pipeline/index")>()),
  translate: async (text: string, options: TranslateOptions): Promise<TranslateResult> => {
    translations.calls.push({ text, options });
    return { text: `<img src=x onerror=alert(1)> ${text}`, sentences: [], detected: options.source, warnings: ["Check the names."] };
  },
  glossaryForPair: async () => [],
  getTmStore: () => undefined,
}));

const { mountDubView, DUB_UNAVAILABLE, UNDECODABLE_DUB } = await import("./dub-tab.view");
const { DubTtsUnavailableError } = await import("./dub-media");

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const text = (id: string) => byId(id).textContent ?? "";

function buffer(durationS: number, rate = 1000): AudioBufferLike {
  const data = new Float32Array(Math.round(durationS * rate));
  return { numberOfChannels: 1, sampleRate: rate, length: data.length, duration: durationS, getChannelData: () => data };
}

// An offline renderer that answers silence of the asked length and records what was scheduled.
function offline() {
  const scheduled: string[] = [];
  const make = (channels: number, frames: number, rate: number): OfflineContextLike => {
    const node = () => ({ connect: () => undefined });
    return {
      destination: node(),
      createBuffer: (c, f, r) => buffer(f / r, r),
      createBufferSource: () => ({ ...node(), buffer: null, start: (when = 0) => void scheduled.push(`start ${when}`) }),
      createGain: () => ({ ...node(), gain: { setValueAtTime: () => undefined, linearRampToValueAtTime: () => undefined } }),
      startRendering: async () => ({ ...buffer(frames / rate, rate), numberOfChannels: channels }),
    };
  };
  return { make, scheduled };
}

interface Fakes {
  modelState: "installed" | "absent";
  voiceState: "installed" | "absent";
  languages: string[];
  transcribeGate?: Promise<void>;
  installGate?: Promise<void>;
  decodeFails?: boolean;
  ttsFails?: Error;
}

function setup(f: Partial<Fakes> = {}, canTranscribe = true) {
  const fakes: Fakes = { modelState: "installed", voiceState: "installed", languages: ["es"], ...f };
  document.body.innerHTML = `<section id="view-dub">${DUB_VIEW}</section>`;
  const events: string[] = [];
  let runs = 0;
  const tts: NeuralTts = {
    backend: () => "wasm",
    voicesFor: (code) => voicesBySize(code),
    state: async () => fakes.voiceState,
    install: async (id, progress) => {
      events.push(`install voice ${id}`);
      progress?.(50);
      fakes.voiceState = "installed";
    },
    uninstall: async () => undefined,
    release: () => undefined,
    installedSizeMB: async () => 0,
    synthesize: async (t, id) => {
      events.push(`speak ${id}`);
      return { audio: new Float32Array(Math.min(500, t.length * 10)), sampleRate: 1000 };
    },
  };
  const render = offline();
  mountDubView(
    {
      engine: { id: "test" } as never,
      tier: () => "best",
      speech: {
        canTranscribeFiles: () => canTranscribe,
        preferredKey: () => "tiny",
        speechModelState: async () => fakes.modelState,
        installSpeechModel: async (_key, progress) => {
          events.push("install model");
          progress?.("Downloading the speech model…", 0.5);
          await fakes.installGate;
          fakes.modelState = "installed";
        },
        transcribeFile: async (_file, options) => {
          events.push(`transcribe ${options?.language ?? "auto"}`);
          options?.onProgress?.({ phase: "transcribe", pct: 50, partialSegments: [] });
          await fakes.transcribeGate;
          if (options?.signal?.aborted) throw Object.assign(new Error("aborted"), { name: "AbortError" });
          return {
            segments: [
              { text: "Hola a todos.", startMs: 0, endMs: 2000 },
              { text: "Empezamos ya.", startMs: 3000, endMs: 5000 },
            ],
            language: fakes.languages[runs++] ?? "",
          };
        },
      },
      loadTts: async () => {
        if (fakes.ttsFails) throw fakes.ttsFails;
        return tts;
      },
      decodeAudio: async () => {
        if (fakes.decodeFails) throw new Error("EncodingError");
        return buffer(6);
      },
      offlineContext: render.make,
    },
    document,
  );
  return { events, fakes, render };
}

/** jsdom's blobs are read through a FileReader. */
const readBlob = (blob: Blob) =>
  new Promise<ArrayBuffer>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });

const saved: { name: string; blob: Blob }[] = [];
beforeEach(() => {
  translations.calls = [];
  saved.length = 0;
  let n = 0;
  const urls = new Map<string, Blob>();
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:test/${n++}`;
    urls.set(url, blob as Blob);
    return url;
  };
  URL.revokeObjectURL = () => undefined;
  HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
    saved.push({ name: this.download, blob: urls.get(this.href) as Blob });
  };
});

function choose(name = "talk.mp4") {
  const input = byId<HTMLInputElement>("dub-file");
  const file = new File([new Uint8Array(8)], name, { type: "video/mp4" });
  // jsdom's files cannot be read as bytes; the tab reads them once, to decode them.
  Object.defineProperty(file, "arrayBuffer", { value: async () => new ArrayBuffer(8) });
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  input.dispatchEvent(new Event("change"));
}

/** Resolves once the element's text satisfies the test, watching the DOM for changes. */
function textOf(id: string, accept: (t: string) => boolean): Promise<string> {
  return new Promise((resolve) => {
    const check = () => {
      const t = text(id);
      if (!accept(t)) return false;
      observer.disconnect();
      resolve(t);
      return true;
    };
    const observer = new MutationObserver(() => void check());
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    check();
  });
}

const runFinished = () =>
  new Promise<void>((resolve) => {
    const cancel = byId<HTMLButtonElement>("dub-cancel");
    const observer = new MutationObserver(() => {
      if (cancel.hidden) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(cancel, { attributes: true });
  });

async function dub() {
  const done = runFinished();
  byId<HTMLButtonElement>("dub-run").click();
  await done;
}

describe("the Dub tab", () => {
  it("replaces itself with a notice where the web view lacks what dubbing needs", () => {
    setup({}, false);
    expect(text("view-dub")).toBe(DUB_UNAVAILABLE);
  });

  it("names the downloads a run would need, or the missing voice", async () => {
    setup({ modelState: "absent", voiceState: "absent" });
    expect(text("dub-notice")).toBe("");
    choose();
    expect(await textOf("dub-notice", (t) => t !== "")).toBe(
      "One-time download: the speech model (~154 MB) and the 39 MB voice. After that this runs entirely offline.",
    );
    const target = byId<HTMLSelectElement>("dub-to");
    expect(target.value).toBe("spa_Latn");
    target.value = "ita_Latn";
    target.dispatchEvent(new Event("change"));
    expect(await textOf("dub-notice", (t) => t.includes("198"))).toContain("the 198 MB voice");
    target.value = "zho_Hans";
    target.dispatchEvent(new Event("change"));
    expect(await textOf("dub-notice", (t) => t.startsWith("No"))).toBe("No on-device neural voice ships for Chinese yet — pick another language.");
    expect(byId<HTMLButtonElement>("dub-run").disabled).toBe(true);
  });

  it("installs what is missing, dubs every line and offers the mix and the subtitles", async () => {
    const { events, render } = setup({ modelState: "absent", voiceState: "absent" });
    byId<HTMLSelectElement>("dub-to").value = "deu_Latn";
    choose();
    await dub();
    expect(text("dub-error")).toBe("Check the names.");
    expect(events).toEqual(["install model", "install voice mms-deu", "transcribe auto", "speak mms-deu", "speak mms-deu"]);
    expect(translations.calls.map((c) => [c.text, c.options.source, c.options.target])).toEqual([
      ["Hola a todos.", "spa_Latn", "deu_Latn"],
      ["Empezamos ya.", "spa_Latn", "deu_Latn"],
    ]);
    const rows = Array.from(document.querySelectorAll("#dub-groups li"));
    expect(rows).toHaveLength(2);
    // Outside text stays text: the translation's markup is shown, not built.
    expect(rows[0].querySelector("img")).toBeNull();
    expect(rows[0].querySelector("strong")?.textContent).toBe("<img src=x onerror=alert(1)> Hola a todos.");
    expect(rows[0].textContent).toContain("0:00.0 → 0:02.0");
    expect(rows[0].textContent).toContain("ms of silence added");
    expect(render.scheduled).toEqual(["start 0", "start 0", "start 3"]);
    expect(byId("dub-export").hidden).toBe(false);
    expect(text("dub-count")).toBe("2 lines · 6s");
    expect([byId<HTMLAudioElement>("dub-audio").hidden, byId<HTMLAudioElement>("dub-audio").controls]).toEqual([false, true]);
    expect(byId<HTMLProgressElement>("dub-bar").value).toBe(100);

    // A target picked after the run does not rename what the run made.
    byId<HTMLSelectElement>("dub-to").value = "fra_Latn";
    byId("dub-to").dispatchEvent(new Event("change"));
    byId<HTMLButtonElement>("dub-save-wav").click();
    byId<HTMLButtonElement>("dub-save-srt").click();
    expect(saved.map((s) => [s.name, s.blob.type])).toEqual([
      ["talk.de.wav", "audio/wav"],
      ["talk.de.srt", "text/plain;charset=utf-8"],
    ]);
    const wav = new Uint8Array(await readBlob(saved[0].blob));
    expect(new DataView(wav.buffer).getUint32(24, true)).toBe(1000);
    expect(new TextDecoder().decode(await readBlob(saved[1].blob))).toBe(
      "1\n00:00:00,000 --> 00:00:02,000\n<img src=x onerror=alert(1)> Hola a todos.\n\n2\n00:00:03,000 --> 00:00:05,000\n<img src=x onerror=alert(1)> Empezamos ya.\n",
    );
  });

  it("translates each run from the language that run heard, not the one before", async () => {
    setup({ languages: ["es", "fr"] });
    choose();
    await dub();
    await dub();
    expect(translations.calls.map((c) => c.options.source)).toEqual(["spa_Latn", "spa_Latn", "fra_Latn", "fra_Latn"]);
  });

  it.each<[string, Partial<Fakes>, string]>([
    ["an undecodable file", { decodeFails: true }, UNDECODABLE_DUB],
    ["a voice engine that cannot start", { ttsFails: new DubTtsUnavailableError("no WebAssembly") }, "The neural voice engine could not start: no WebAssembly"],
  ])("shows %s and resets the bar", async (_, fakes, message) => {
    setup(fakes);
    choose();
    await dub();
    expect(text("dub-error")).toBe(message);
    expect(byId<HTMLProgressElement>("dub-bar").value).toBe(0);
    expect(byId("dub-progress").hidden).toBe(true);
    expect(byId("dub-export").hidden).toBe(true);
    expect(byId<HTMLButtonElement>("dub-run").disabled).toBe(false);
  });

  it("ends a cancelled run quietly", async () => {
    let release!: () => void;
    const { events } = setup({ transcribeGate: new Promise<void>((resolve) => (release = resolve)) });
    choose();
    const done = runFinished();
    byId<HTMLButtonElement>("dub-run").click();
    await textOf("dub-label", (t) => t.startsWith("Transcribing"));
    byId<HTMLButtonElement>("dub-cancel").click();
    release();
    await done;
    expect(text("dub-error")).toBe("");
    expect(byId("dub-progress").hidden).toBe(true);
    expect(events.filter((e) => e.startsWith("speak"))).toEqual([]);
  });

  it("ends a run cancelled during the speech-model download at once, and the download still lands", async () => {
    let release!: () => void;
    const { events, fakes } = setup({ modelState: "absent", installGate: new Promise<void>((resolve) => (release = resolve)) });
    choose();
    const done = runFinished();
    byId<HTMLButtonElement>("dub-run").click();
    await textOf("dub-label", (t) => t.startsWith("Downloading the speech model"));
    byId<HTMLButtonElement>("dub-cancel").click();
    await done;
    expect(byId<HTMLButtonElement>("dub-run").disabled).toBe(false);
    expect(text("dub-error")).toBe("");
    expect(byId("dub-progress").hidden).toBe(true);
    release();
    await fakes.installGate;
    await Promise.resolve();
    expect(fakes.modelState).toBe("installed");
    expect(events.filter((e) => e.startsWith("transcribe") || e.startsWith("install voice"))).toEqual([]);
  });
});
