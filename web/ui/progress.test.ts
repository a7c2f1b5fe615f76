import { describe, expect, it, vi } from "vitest";
import type { StatusEvent } from "../pipeline/status";
import {
  RateEstimator,
  RunProgress,
  countPhrase,
  describeRun,
  etaWords,
  formatElapsed,
  type RunSnapshot,
} from "./progress";
import { snap } from "./snapshot.fixture";

function fixture(options: { modelledMsPerSentence?: number } = {}) {
  let now = 1000;
  const progress = new RunProgress({ clock: () => now, ...options });
  return {
    progress,
    tick: (ms: number) => {
      now += ms;
    },
    stage: (index: number, stage: "queued" | "drafting" | "checking" | "done", step?: "judging" | "guards") =>
      progress.observe(step ? { kind: "stage", index, stage, step } : { kind: "stage", index, stage }),
  };
}

const plan = (total: number, corrections = 0): StatusEvent => ({ kind: "plan", total, unique: total, corrections });

describe("RunProgress phases", () => {
  it("walks a whole run: planning, translating, finishing, done", () => {
    const { progress, stage } = fixture();
    const phases: string[] = [];
    progress.subscribe((s) => phases.push(s.phase));
    progress.start(2);
    progress.observe(plan(2));
    stage(0, "drafting");
    progress.observe({ kind: "pass", name: "consistency", state: "start" });
    progress.finish("done");
    expect(phases).toEqual(["planning", "translating", "translating", "finishing", "done"]);
    const done = progress.snapshot();
    expect(done.stages).toEqual(["done", "done"]);
    expect(done.fraction).toBe(1);
    expect(done.activeIndex).toBeUndefined();
  });

  it("leaves planning on the first stage event even without a plan", () => {
    const { progress, stage } = fixture();
    progress.start(3);
    stage(1, "drafting");
    expect(progress.snapshot()).toMatchObject({ phase: "translating", activeIndex: 0 });
  });

  it("returns from an engine start to the phase it interrupted", () => {
    const { progress, stage, tick } = fixture();
    progress.start(2);
    stage(0, "drafting");
    progress.setLoading(true);
    expect(progress.snapshot().phase).toBe("loading");
    tick(7000);
    expect(progress.snapshot().loadMs).toBe(7000);
    progress.setLoading(false);
    expect(progress.snapshot()).toMatchObject({ phase: "translating", loadMs: 7000 });
  });

  it.each([
    ["nothing started", [], "planning"],
    ["a sentence drafting", [[0, "drafting"]], "translating"],
  ] as const)("a loading from planning ends in the right phase with %s", (_name, events, phase) => {
    const { progress, stage } = fixture();
    progress.start(2);
    progress.setLoading(true);
    for (const [i, s] of events) stage(i, s);
    progress.setLoading(false);
    expect(progress.snapshot().phase).toBe(phase);
  });

  it("ends a loading on the first progress event", () => {
    const { progress, stage, tick } = fixture();
    progress.start(1);
    progress.setLoading(true, "Starting the engine");
    tick(300);
    stage(0, "drafting");
    expect(progress.snapshot().phase).toBe("loading");
    stage(0, "checking", "judging");
    expect(progress.snapshot()).toMatchObject({ phase: "translating", loadMs: 300 });
  });

  it("does not turn a stopping or ended run back into loading", () => {
    const { progress } = fixture();
    progress.start(2);
    progress.requestStop();
    progress.setLoading(true);
    expect(progress.snapshot().phase).toBe("stopping");
    progress.finish("stopped");
    progress.requestStop();
    progress.setLoading(true);
    expect(progress.snapshot().phase).toBe("stopped");
  });

  it("reset returns to idle with nothing kept", () => {
    const { progress, stage } = fixture();
    progress.start(2);
    stage(0, "done");
    progress.reset();
    expect(progress.snapshot()).toMatchObject({ phase: "idle", total: 0, fraction: 0, elapsedMs: 0, quietMs: 0 });
  });

  it("keeps notifying the other listeners when one throws", () => {
    const { progress } = fixture();
    const seen: string[] = [];
    progress.subscribe(() => {
      throw new Error("broken view");
    });
    const off = progress.subscribe((s) => seen.push(s.phase));
    progress.start(1);
    off();
    progress.finish("failed");
    expect(seen).toEqual(["planning"]);
  });

  it("tells watchers of every change without making a snapshot for them", () => {
    const { progress, stage } = fixture();
    const snapshot = vi.spyOn(progress, "snapshot");
    let told = 0;
    progress.watch(() => {
      throw new Error("broken view");
    });
    const off = progress.watch(() => told++);
    progress.start(3);
    stage(0, "drafting");
    progress.setLoading(true);
    progress.requestStop();
    off();
    progress.finish("stopped");
    expect(told).toBe(4);
    expect(snapshot).not.toHaveBeenCalled();
  });
});

describe("RunProgress stages and fraction", () => {
  it("weighs the stages and never lets the fraction go back when the plan grows", () => {
    const { progress, stage } = fixture();
    progress.start(4);
    stage(1, "drafting");
    stage(2, "checking", "guards");
    stage(3, "done");
    expect(progress.snapshot().fraction).toBeCloseTo(0.575);
    progress.observe(plan(8, 2));
    const s = progress.snapshot();
    expect(s).toMatchObject({ total: 8, corrections: 2, stages: ["queued", "drafting", "checking", "done", "queued", "queued", "queued", "queued"] });
    expect(s.fraction).toBeCloseTo(0.575);
  });

  it.each([
    ["drafting after checking", [[0, "checking"], [0, "drafting"]], ["checking"]],
    ["checking after done", [[0, "done"], [0, "checking"]], ["done"]],
    ["a negative index", [[-1, "done"]], ["queued"]],
    ["an index past the end", [[2, "drafting"]], ["queued", "queued", "drafting"]],
  ] as const)("handles %s", (_name, events, stages) => {
    const { progress, stage } = fixture();
    progress.start(1);
    for (const [i, s] of events) stage(i, s);
    expect(progress.snapshot().stages).toEqual(stages);
  });

  it("keeps the check step only for the checking stage", () => {
    const { progress, stage } = fixture();
    progress.start(2);
    stage(0, "checking", "judging");
    stage(1, "drafting");
    stage(0, "done");
    expect(progress.snapshot().steps).toEqual([undefined, undefined]);
    stage(1, "checking", "guards");
    expect(progress.snapshot().steps).toEqual([undefined, "guards"]);
  });
});

describe("RunProgress estimate", () => {
  it("measures from the third finished sentence, as the median of the gaps", () => {
    const { progress, stage, tick } = fixture();
    progress.start(6);
    progress.observe(plan(6));
    const gaps = [100, 300, 200];
    gaps.forEach((gap, i) => {
      expect(progress.snapshot().etaMs).toBeUndefined();
      tick(gap);
      stage(i, "done");
    });
    expect(progress.snapshot()).toMatchObject({ etaMs: 600, etaSource: "measured" });
  });

  it("falls back to the modelled pace for two or more sentences, only while translating", () => {
    const { progress, stage } = fixture({ modelledMsPerSentence: 1500.4 });
    progress.start(3);
    expect(progress.snapshot().etaMs).toBeUndefined();
    stage(0, "done");
    expect(progress.snapshot()).toMatchObject({ etaMs: 3001, etaSource: "modelled" });
    progress.observe({ kind: "pass", name: "finish", state: "start" });
    expect(progress.snapshot().etaMs).toBeUndefined();

    const single = fixture({ modelledMsPerSentence: 1500 });
    single.progress.start(1);
    single.stage(0, "drafting");
    expect(single.progress.snapshot().etaMs).toBeUndefined();
  });

  it("counts quiet time only while the run is active", () => {
    const { progress, tick } = fixture();
    progress.start(2);
    tick(20000);
    expect(progress.snapshot()).toMatchObject({ quietMs: 20000, elapsedMs: 20000 });
    progress.finish("failed");
    tick(5000);
    expect(progress.snapshot()).toMatchObject({ quietMs: 0, elapsedMs: 25000 });
  });
});

describe("RateEstimator", () => {
  it.each([
    [[100, 300], undefined],
    [[100, 300, 200], 200],
    [[100, 300, 200, 400], 250],
    [[0, -5, Number.NaN, Number.POSITIVE_INFINITY, 100, 200], undefined],
    [[...Array(12).fill(1000), 10, 10, 10, 10, 10, 10, 10], 10],
  ])("samples %j give %s ms per unit", (samples, per) => {
    const rate = new RateEstimator();
    samples.forEach((s) => rate.add(s));
    expect(rate.msPerUnit()).toBe(per);
  });

  it("gives 0 for nothing left and rounds the rest", () => {
    const rate = new RateEstimator();
    expect(rate.remainingMs(0)).toBe(0);
    expect(rate.remainingMs(3)).toBeUndefined();
    [1, 2, 2].forEach((s) => rate.add(s + 0.3));
    expect(rate.remainingMs(3)).toBe(7);
  });
});

describe("wording", () => {
  it.each([
    [undefined, undefined],
    [-1, undefined],
    [Number.NaN, undefined],
    [0, "less than a minute"],
    [44000, "less than a minute"],
    [44001, "about a minute"],
    [45000, "about a minute"],
    [61000, "about 2 minutes"],
    [3540000, "about 59 minutes"],
    [3600000, "about an hour"],
    [5400000, "about 1.5 hours"],
    [7200000, "about 2 hours"],
    [86399999, "about 24 hours"],
    [86400000, "about a day"],
    [259200000, "about 3 days"],
  ])("etaWords(%s) → %s", (ms, words) => {
    expect(etaWords(ms)).toBe(words);
  });

  it.each([
    [-5, "0s"],
    [59999, "59s"],
    [60000, "1m 00s"],
    [65000, "1m 05s"],
    [185000, "3m 05s"],
  ])("formatElapsed(%i) → %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it.each([
    [3, 10, "3 of 10 sentences"],
    [0, 1, "0 of 1 sentence"],
  ])("countPhrase(%i, %i)", (done, total, text) => {
    expect(countPhrase(done, total, "sentence")).toBe(text);
  });
});


describe("describeRun", () => {
  const four = { total: 4, stages: ["done", "checking", "queued", "queued"] as RunSnapshot["stages"], done: 1, activeIndex: 1 };
  it.each([
    ["idle", snap({ phase: "idle" }), {}, ["", undefined, false]],
    ["loading", snap({ phase: "loading", loadMs: 1000 }), {}, ["Loading the translator — once per visit", undefined, false]],
    ["loading with a size, not first", snap({ phase: "loading", loadMs: 5000 }), { packSize: "1.2 GB", firstRun: false }, ["Loading the translator (1.2 GB) · 5s", undefined, false]],
    ["a slow loading", snap({ phase: "loading", loadMs: 120000, loadLabel: "Starting the engine" }), {}, ["Starting the engine · 2m 00s", "A slower device takes longer on this setup step — it is still working.", true]],
    ["planning", snap({ phase: "planning", total: 3 }), {}, ["Preparing 3 sentences", undefined, false]],
    ["planning one", snap({ phase: "planning", total: 1 }), {}, ["Preparing 1 sentence", undefined, false]],
    ["planning nothing yet, quiet", snap({ phase: "planning", quietMs: 20000 }), {}, ["Preparing", "still working — this can take a moment on this device", true]],
    ["planning with a label", snap({ phase: "planning", total: 3 }), { planningLabel: "Reading the file" }, ["Reading the file", undefined, false]],
    ["translating one", snap({ total: 1, stages: ["drafting"], activeIndex: 0 }), {}, ["Translating your text", undefined, false]],
    ["checking", snap({ ...four, etaMs: 61000, etaSource: "measured" }), {}, ["Checking sentence 2 of 4", "1 done · 1 being checked · about 2 minutes left", false]],
    ["checking with a verb and a modelled estimate", snap({ ...four, etaMs: 1000, etaSource: "modelled" }), { checkingVerb: "verifying", unit: "page" }, ["Verifying page 2 of 4", "1 done · 1 being checked · roughly less than a minute left", false]],
    ["translating, quiet", snap({ total: 2, stages: ["drafting", "queued"], activeIndex: 0, quietMs: 20000 }), {}, ["Translating sentence 1 of 2", "0 done · still working — long sentences take longer on this device", true]],
    ["translating, all done", snap({ total: 2, stages: ["done", "done"], done: 2 }), {}, ["Translating sentence 2 of 2", "2 done", false]],
    ["finishing", snap({ phase: "finishing", total: 2 }), {}, ["Finishing — checking terms across the whole text", undefined, false]],
    ["finishing one", snap({ phase: "finishing", total: 1, quietMs: 30000 }), {}, ["Finishing", undefined, true]],
    ["stopping", snap({ phase: "stopping", total: 5, done: 1 }), {}, ["Stopping — keeping the 1 finished sentence", undefined, false]],
    ["stopping one, quiet", snap({ phase: "stopping", total: 1, quietMs: 20000 }), {}, ["Stopping", "the sentence in flight is being cut short — this can take a moment on this device", true]],
    ["done", snap({ phase: "done", total: 12, done: 12, elapsedMs: 65000 }), {}, ["Done · 12 sentences · 1m 05s", undefined, false]],
    ["stopped", snap({ phase: "stopped", total: 10, done: 3 }), {}, ["Stopped · 3 of 10 sentences kept", undefined, false]],
    ["stopped one", snap({ phase: "stopped", total: 1, done: 0 }), {}, ["Stopped · 0 of 1 sentence kept", undefined, false]],
    ["failed", snap({ phase: "failed", total: 3 }), {}, ["Translation failed", undefined, false]],
  ] as const)("%s", (_name, snapshot, options, [headline, detail, reassure]) => {
    expect(describeRun(snapshot, options)).toEqual({ headline, detail, reassure });
  });

  it("reads an engine start during translating as loading, and its end as translating again", () => {
    const { progress, stage } = fixture();
    progress.start(2);
    stage(0, "drafting");
    progress.setLoading(true);
    expect(describeRun(progress.snapshot(), { firstRun: false }).headline).toBe("Loading the translator");
    progress.setLoading(false);
    expect(describeRun(progress.snapshot()).headline).toBe("Translating sentence 1 of 2");
  });
});
