// @vitest-environment jsdom
// The Subtitles tab over a speech service and a translator that the test paces.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TranslateOptions } from "../../pipeline/index";
import type { SpeechService } from "../speech/speech";
import type { SpeechSegment } from "../speech/speech-logic";
import { SUBTITLES_VIEW } from "./template";

const translator = vi.hoisted(() => ({ fail: "", calls: [] as { text: string; options: TranslateOptions }[] }));
vi.mock("../../pipeline/index", async (original) => ({
  ...(await original<typeof import("../../pipeline/index")>()),
  translate: async (text: string, options: TranslateOptions) => {
    translator.calls.push({ text, options });
    if (translator.fail) throw new Error(translator.fail);
    return { text: `[${options.target}] ${text}`, sentences: [], source: options.source };
  },
  glossaryForPair: async () => [],
  getTmStore: () => undefined,
}));

const { mountSubtitlesView, UNAVAILABLE_NOTICE } = await import("./subtitles.view");

interface Fake {
  service: SpeechService;
  segments: SpeechSegment[];
  language: string;
  state: "installed" | "absent";
  failure?: Error;
  installs: number;
}

function fakeSpeech(available = true): Fake {
  const fake: Fake = {
    segments: [],
    language: "en",
    state: "installed",
    installs: 0,
    service: {
      preferredKey: () => "tiny",
      canTranscribeFiles: () => available,
      speechModelState: async () => fake.state,
      installSpeechModel: async () => {
        fake.installs += 1;
        fake.state = "installed";
      },
      transcribeFile: async (_file: unknown, options?: Parameters<SpeechService["transcribeFile"]>[1]) => {
        options?.onProgress?.({ phase: "decode", pct: 0 });
        if (fake.failure) throw fake.failure;
        options?.onProgress?.({ phase: "transcribe", pct: 100, partialSegments: fake.segments });
        return { segments: fake.segments, language: fake.language };
      },
    } as unknown as SpeechService,
  };
  return fake;
}

const saved: { text: string; name: string }[] = [];
const byId = (id: string) => document.getElementById(id)!;

async function mount(fake: Fake) {
  document.body.innerHTML = `<section id="view-subs">${SUBTITLES_VIEW}</section>`;
  const handle = mountSubtitlesView({
    engine: {} as never,
    tier: () => "standard",
    speech: fake.service,
    save: (text, name) => saved.push({ text, name }),
  });
  return handle;
}

const finished = () =>
  vi.waitFor(() => {
    if (byId("subs-run").hasAttribute("disabled")) throw new Error("still running");
  });

describe("the Subtitles tab", () => {
  beforeEach(() => {
    saved.length = 0;
    translator.calls.length = 0;
    translator.fail = "";
  });

  it("shows only the notice where files cannot be transcribed", async () => {
    await mount(fakeSpeech(false));
    expect(byId("subs-view").textContent).toBe(UNAVAILABLE_NOTICE);
  });

  it("offers the install first, then transcribes, translates with the detected language and exports", async () => {
    const fake = fakeSpeech();
    fake.state = "absent";
    fake.language = "english";
    fake.segments = [
      { text: "The first sentence here.", startMs: 0, endMs: 2000 },
      { text: "<b>second</b> sentence, said later.", startMs: 3000, endMs: 5000 },
    ];
    const handle = await mount(fake);
    (byId("subs-to") as HTMLSelectElement).value = "spa_Latn";
    handle!.accept!(new File(["x"], "talk.mp4"));
    expect(byId("subs-filename").textContent).toBe("talk.mp4");
    byId("subs-run").click();
    await vi.waitFor(() => expect(byId("subs-install").hidden).toBe(false));
    byId("subs-install-btn").click();
    await vi.waitFor(() => expect(byId("subs-export").hidden).toBe(false));

    expect(translator.calls.map((c) => [c.text, c.options.source, c.options.target])).toEqual([
      ["The first sentence here.", "eng_Latn", "spa_Latn"],
      ["<b>second</b> sentence, said later.", "eng_Latn", "spa_Latn"],
    ]);
    const rows = [...document.querySelectorAll(".subs-cue")];
    expect(rows.map((r) => r.querySelector(".subs-cue-time")!.textContent)).toEqual(["0:00.0 → 0:02.0", "0:03.0 → 0:05.0"]);
    expect(rows[1].querySelector("strong")!.textContent).toBe("[spa_Latn] <b>second</b> sentence, said later.");
    expect(rows[1].querySelector("b")).toBeNull();
    expect(byId("subs-count").textContent).toBe("2 cues");

    const buttons = [...byId("subs-export-actions").querySelectorAll("button")];
    expect(buttons.map((b) => b.textContent)).toEqual([".srt", ".vtt", ".txt", "Bilingual .srt"]);
    buttons[0].click();
    buttons[3].click();
    expect(saved.map((s) => s.name)).toEqual(["talk.es.srt", "talk.bilingual.srt"]);
    expect(saved[0].text).toBe("1\n00:00:00,000 --> 00:00:02,000\n[spa_Latn] The first sentence here.\n\n2\n00:00:03,000 --> 00:00:05,000\n[spa_Latn] <b>second</b> sentence, said later.\n");
  });

  it.each([
    ["no speech", [] as SpeechSegment[], undefined, "No speech was found in this file — nothing to write."],
    ["a recognition failure", [], new Error("this file has no audible audio to transcribe"), "this file has no audible audio to transcribe"],
    ["a cancel", [], Object.assign(new Error("aborted"), { name: "AbortError" }), "Cancelled — nothing was written."],
  ])("ends with a message and no export after %s", async (_name, segments, failure, message) => {
    const fake = fakeSpeech();
    fake.segments = segments;
    fake.failure = failure;
    const handle = await mount(fake);
    handle!.accept!(new File(["x"], "talk.wav"));
    byId("subs-run").click();
    await finished();
    await vi.waitFor(() => expect(byId("subs-error").textContent).toBe(message));
    expect(byId("subs-export").hidden).toBe(true);
    expect(byId("subs-cancel").hidden).toBe(true);
  });

  it("keeps the cues made so far when one translation fails, and offers nothing to export", async () => {
    const fake = fakeSpeech();
    fake.segments = [{ text: "Only cue of this file.", startMs: 0, endMs: 2000 }];
    translator.fail = "unsupported language pair";
    const handle = await mount(fake);
    (byId("subs-to") as HTMLSelectElement).value = "deu_Latn";
    handle!.accept!(new File(["x"], "talk.wav"));
    byId("subs-run").click();
    await vi.waitFor(() => expect(byId("subs-error").textContent).toBe("unsupported language pair"));
    expect(document.querySelectorAll(".subs-cue")).toHaveLength(1);
    expect(byId("subs-export").hidden).toBe(true);
  });

  it("offers only the plain files without a target", async () => {
    const fake = fakeSpeech();
    fake.segments = [{ text: "Only cue of this file.", startMs: 0, endMs: 2000 }];
    const handle = await mount(fake);
    handle!.accept!(new File(["x"], "movie"));
    byId("subs-run").click();
    await vi.waitFor(() => expect(byId("subs-export").hidden).toBe(false));
    expect([...byId("subs-export-actions").querySelectorAll("button")].map((b) => b.textContent)).toEqual([".srt", ".vtt", ".txt"]);
    (byId("subs-export-actions").querySelector("button") as HTMLButtonElement).click();
    expect(saved[0].name).toBe("movie.srt");
    expect(translator.calls).toEqual([]);
  });
});
