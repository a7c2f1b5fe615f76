import { describe, expect, it } from "vitest";

import { dubMedia, type DubDeps } from "./dub-media";
import type { TimedSpan } from "./timeline";

const seg = (text: string, startMs: number, endMs: number): TimedSpan => ({ text, startMs, endMs });

/** A promise the test settles. */
function gate<T = void>() {
  let open!: (value: T) => void;
  let fail!: (error: unknown) => void;
  const promise = new Promise<T>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return { promise, open, fail };
}

// Three lines: 0–1000, 2000–3000, 5000–6000 ms. Speech is one sample per millisecond.
const SEGMENTS = [seg("one", 0, 1000), seg("two", 2000, 3000), seg("three", 5000, 6000)];

function fakeDeps(events: string[], overrides: Partial<DubDeps<string>> = {}): DubDeps<string> {
  return {
    transcribe: async (media, { language, onProgress }) => {
      events.push(`transcribe ${media} ${language ?? "-"}`);
      onProgress?.({ pct: 50, partialSegments: SEGMENTS.slice(0, 1) });
      return { segments: SEGMENTS, language: "es" };
    },
    segmentsToCues: (segments) => segments.map((s) => ({ ...s, text: s.text.toUpperCase() })),
    translate: async (text, _signal, language) => {
      events.push(`translate ${text} from ${language}`);
      return { text: `${text}!`, warnings: ["same warning"] };
    },
    tts: {
      synthesize: async (text, voiceId) => {
        events.push(`speak ${text} ${voiceId}`);
        return { audio: new Float32Array(text.length * 300), sampleRate: 1000 };
      },
    },
    voiceId: "mms-eng",
    releaseTranslation: () => {
      events.push("release");
    },
    ...overrides,
  };
}

describe("dubMedia", () => {
  it("transcribes with the hint, translates from the detected language and fits every line", async () => {
    const events: string[] = [];
    const progress: string[] = [];
    const result = await dubMedia("talk.mp4", fakeDeps(events), {
      sourceHint: "en",
      mediaDurationMs: 6500,
      progress: {
        onTranscribe: (pct, cues) => progress.push(`transcribe ${pct} ${cues.map((c) => c.text).join(",")}`),
        onGroups: (groups) => progress.push(`groups ${groups.length}`),
        onStage: (i, stage) => progress.push(`${i} ${stage}`),
        onGroupDone: (g) => progress.push(`done ${g.index}`),
      },
    });
    expect(events).toEqual([
      "transcribe talk.mp4 en",
      "translate ONE from es",
      "speak ONE! mms-eng",
      "translate TWO from es",
      "speak TWO! mms-eng",
      "translate THREE from es",
      // Every line is translated: the translator may go before the last synthesis.
      "release",
      "speak THREE! mms-eng",
    ]);
    expect(progress.slice(0, 5)).toEqual(["transcribe 50 ONE", "groups 3", "0 translating", "0 synthesizing", "0 fitting"]);
    expect(progress.filter((p) => p.startsWith("done"))).toEqual(["done 0", "done 1", "done 2"]);
    expect(result.language).toBe("es");
    expect(result.cues.map((c) => c.text)).toEqual(["ONE", "TWO", "THREE"]);
    expect(result.warnings).toEqual(["same warning"]);
    const [first, second, third] = result.groups;
    // Slots run to 100 ms before the next line, the last to the media's end.
    expect([first.slotMs, second.slotMs, third.slotMs]).toEqual([1900, 2900, 1400]);
    expect(first).toMatchObject({ text: "ONE", translation: "ONE!", sampleRate: 1000, fit: { kind: "pad", padMs: 700 } });
    expect(first.warning).toBeUndefined();
    // "THREE!" is 1800 ms in 1400: 29 % over, compressed to the slot with a warning.
    expect(third.fit.kind).toBe("compress");
    expect(third.audio.length).toBe(1400);
    expect(third.warning).toMatch(/^Group 3: speech compressed 29% /);
  });

  it("keeps index order when lines finish out of order, and releases the translator once", async () => {
    const events: string[] = [];
    const speaking = new Map<string, ReturnType<typeof gate<{ audio: Float32Array; sampleRate: number }>>>();
    const asked = gate();
    const deps = fakeDeps(events, {
      tts: {
        synthesize: (text) => {
          const g = gate<{ audio: Float32Array; sampleRate: number }>();
          speaking.set(text, g);
          if (speaking.size === 3) asked.open();
          return g.promise;
        },
      },
    });
    const done: number[] = [];
    const run = dubMedia("f", deps, { concurrency: 3, progress: { onGroupDone: (g) => done.push(g.index) } });
    await asked.promise;
    for (const text of ["THREE!", "ONE!", "TWO!"]) speaking.get(text)?.open({ audio: new Float32Array(10), sampleRate: 1000 });
    const result = await run;
    expect(done).toEqual([2, 0, 1]);
    expect(result.groups.map((g) => g.index)).toEqual([0, 1, 2]);
    expect(events.filter((e) => e === "release")).toHaveLength(1);
  });

  it("stops taking lines at the first failure and throws it once every worker has stopped", async () => {
    const events: string[] = [];
    const slow = gate<{ text: string }>();
    const failing = gate<{ text: string }>();
    const deps = fakeDeps(events, {
      translate: async (text) => {
        events.push(`translate ${text}`);
        return text === "ONE" ? failing.promise : slow.promise;
      },
    });
    let settled = false;
    const run = dubMedia("f", deps, { concurrency: 2 }).finally(() => {
      settled = true;
    });
    const failure = run.catch((error: Error) => error.message);
    failing.fail(new Error("engine gone"));
    // Every pending promise step has run once the event loop comes round again.
    await new Promise((resolve) => setImmediate(resolve));
    // The failing line is done with; the run still waits for the other worker.
    expect(events.filter((e) => e.startsWith("translate"))).toEqual(["translate ONE", "translate TWO"]);
    expect(settled).toBe(false);
    slow.open({ text: "late" });
    expect(await failure).toBe("engine gone");
    expect(events.filter((e) => e.startsWith("translate"))).toEqual(["translate ONE", "translate TWO"]);
    expect(events).not.toContain("release");
  });

  it("ignores a failing release and stops on an abort between steps", async () => {
    const fine = await dubMedia("f", fakeDeps([], { releaseTranslation: () => Promise.reject(new Error("busy")) }));
    expect(fine.groups).toHaveLength(3);

    const controller = new AbortController();
    const events: string[] = [];
    const deps = fakeDeps(events, {
      translate: async (text) => {
        events.push(`translate ${text}`);
        controller.abort();
        return { text };
      },
    });
    await expect(dubMedia("f", deps, { signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(events).toEqual(["transcribe f -", "translate ONE"]);

    const early = new AbortController();
    early.abort();
    const untouched: string[] = [];
    await expect(dubMedia("f", fakeDeps(untouched), { signal: early.signal })).rejects.toMatchObject({ name: "AbortError" });
    expect(untouched).toEqual([]);
  });

  it("reports no language when recognition gave none", async () => {
    const events: string[] = [];
    const result = await dubMedia("f", fakeDeps(events, { transcribe: async () => ({ segments: SEGMENTS.slice(0, 1), language: "" }) }));
    expect(result.language).toBeUndefined();
    expect(events[0]).toBe("translate ONE from undefined");
  });
});
