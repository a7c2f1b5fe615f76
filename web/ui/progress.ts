// The progress model of a run: the pipeline's status events, the host's engine start-up
// and the user's Stop folded into one observable state, plus the words the status bar
// shows for it. No page elements here; the Translate tab and each Batch row draw it.

import type { CheckStep, SentenceStage, StatusEvent } from "../pipeline/index";

export type RunPhase =
  | "idle"
  | "loading"
  | "planning"
  | "translating"
  | "finishing"
  | "stopping"
  | "done"
  | "stopped"
  | "failed";

export const STAGE_WEIGHTS: Readonly<Record<SentenceStage, number>> = Object.freeze({
  queued: 0,
  drafting: 0.5,
  checking: 0.8,
  done: 1,
});

/** A run of more items than this is long: its status shows a bar instead of one mark each. */
export const MAX_SEGMENT_MARKS = 48;

export const QUIET_AFTER_MS = 20000;
export const SLOW_LOAD_MS = 120000;
export const LOAD_CLOCK_FROM_MS = 5000;
export const RATE_WINDOW = 12;
export const RATE_MIN_SAMPLES = 3;

export interface RunSnapshot {
  phase: RunPhase;
  total: number;
  done: number;
  stages: SentenceStage[];
  steps: (CheckStep | undefined)[];
  activeIndex: number | undefined;
  fraction: number;
  etaMs: number | undefined;
  etaSource: "measured" | "modelled" | undefined;
  elapsedMs: number;
  quietMs: number;
  loadMs: number | undefined;
  loadLabel: string | undefined;
  corrections: number;
}

export interface RunText {
  headline: string;
  detail: string | undefined;
  reassure: boolean;
}

export interface DescribeOptions {
  unit?: string;
  packSize?: string;
  firstRun?: boolean;
  planningLabel?: string;
  checkingVerb?: string;
  finishingLabel?: string;
}

export type Clock = () => number;

function defaultClock(): Clock {
  const perf = (globalThis as { performance?: { now(): number } }).performance;
  return perf && typeof perf.now === "function" ? () => perf.now() : () => Date.now();
}

/** Milliseconds per finished item, as the median of the last few samples. */
export class RateEstimator {
  private readonly samples: number[] = [];

  add(ms: number): void {
    if (typeof ms !== "number" || !Number.isFinite(ms) || ms <= 0) return;
    this.samples.push(ms);
    if (this.samples.length > RATE_WINDOW) this.samples.shift();
  }

  get count(): number {
    return this.samples.length;
  }

  msPerUnit(): number | undefined {
    if (this.samples.length < RATE_MIN_SAMPLES) return undefined;
    const sorted = [...this.samples].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  }

  remainingMs(units: number): number | undefined {
    if (units <= 0) return 0;
    const per = this.msPerUnit();
    return per === undefined ? undefined : Math.round(per * units);
  }
}

const ACTIVE: ReadonlySet<RunPhase> = new Set(["loading", "planning", "translating", "finishing", "stopping"]);
const ENDED: ReadonlySet<RunPhase> = new Set(["idle", "done", "stopped", "failed"]);

/** Whether a run in this phase is over (or never started): nothing of it changes any more. */
export const runEnded = (phase: RunPhase): boolean => ENDED.has(phase);

export interface RunProgressOptions {
  clock?: Clock;
  modelledMsPerSentence?: number;
}

export class RunProgress {
  phase: RunPhase = "idle";
  private stages: SentenceStage[] = [];
  private steps: (CheckStep | undefined)[] = [];
  private corrections = 0;
  private startedAt = 0;
  private lastEventAt = 0;
  private lastDoneAt: number | undefined;
  private loadStartedAt: number | undefined;
  private loadMs: number | undefined;
  private loadLabel: string | undefined;
  private resumePhase: RunPhase | undefined;
  private highFraction = 0;
  private readonly rate = new RateEstimator();
  private readonly listeners = new Set<(snapshot: RunSnapshot) => void>();
  private readonly watchers = new Set<() => void>();
  private readonly clock: Clock;
  private readonly modelledMsPerSentence: number | undefined;

  constructor(options: RunProgressOptions = {}) {
    this.clock = options.clock ?? defaultClock();
    this.modelledMsPerSentence = options.modelledMsPerSentence;
  }

  subscribe(listener: (snapshot: RunSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /**
   * Adds a listener that is only told that the state changed, for a view that draws at most
   * once a frame and takes its snapshot then: a snapshot copies the stage list, which per
   * event would make a long run quadratic. Gives a function that removes it.
   */
  watch(listener: () => void): () => void {
    this.watchers.add(listener);
    return () => {
      this.watchers.delete(listener);
    };
  }

  start(sentences = 0): void {
    const now = this.clock();
    const n = Math.max(0, Math.floor(sentences) || 0);
    this.phase = "planning";
    this.startedAt = now;
    this.lastEventAt = now;
    this.lastDoneAt = undefined;
    this.stages = Array.from({ length: n }, () => "queued" as const);
    this.steps = Array.from({ length: n }, () => undefined);
    this.corrections = 0;
    this.highFraction = 0;
    this.loadStartedAt = undefined;
    this.loadMs = undefined;
    this.loadLabel = undefined;
    this.resumePhase = undefined;
    this.notify();
  }

  setLoading(on: boolean, label?: string): void {
    const now = this.clock();
    if (on) {
      this.loadLabel = label || undefined;
      if (this.phase === "idle") this.startedAt = now;
      if (this.loadStartedAt === undefined) this.loadStartedAt = now;
      if (this.phase === "translating" || this.phase === "finishing") this.resumePhase = this.phase;
      if (this.phase === "idle" || this.phase === "planning" || this.phase === "translating" || this.phase === "finishing") {
        this.phase = "loading";
      }
    } else if (this.loadStartedAt !== undefined) {
      this.loadMs = now - this.loadStartedAt;
      this.loadStartedAt = undefined;
      this.loadLabel = undefined;
      if (this.phase === "loading") {
        this.phase = this.resumePhase ?? (this.stages.some((s) => s !== "queued") ? "translating" : "planning");
      }
      this.resumePhase = undefined;
    }
    this.lastEventAt = now;
    this.notify();
  }

  observe(event: StatusEvent): void {
    const now = this.clock();
    this.lastEventAt = now;
    const progress = event.kind === "pass" || (event.kind === "stage" && (event.stage === "checking" || event.stage === "done"));
    if (progress && this.loadStartedAt !== undefined) {
      this.loadMs = now - this.loadStartedAt;
      this.loadStartedAt = undefined;
      this.resumePhase = undefined;
    }
    if (progress && this.phase === "loading") this.phase = "planning";

    if (event.kind === "plan") {
      const total = Math.max(0, Math.floor(event.total) || 0);
      this.resize(total);
      this.corrections = event.corrections;
      if (this.phase === "planning" || this.phase === "idle") this.phase = "translating";
    } else if (event.kind === "stage") {
      this.stage(event.index, event.stage, event.step, now);
    } else if (event.kind === "pass") {
      if (event.state === "start" && this.phase === "translating") this.phase = "finishing";
    }
    this.notify();
  }

  requestStop(): void {
    if (!ENDED.has(this.phase)) {
      this.phase = "stopping";
      this.lastEventAt = this.clock();
    }
    this.notify();
  }

  finish(phase: "done" | "stopped" | "failed"): void {
    this.phase = phase;
    this.lastEventAt = this.clock();
    if (phase === "done") this.stages = this.stages.map(() => "done" as const);
    this.notify();
  }

  reset(): void {
    this.phase = "idle";
    this.stages = [];
    this.steps = [];
    this.corrections = 0;
    this.highFraction = 0;
    this.loadStartedAt = undefined;
    this.loadMs = undefined;
    this.resumePhase = undefined;
    this.notify();
  }

  snapshot(): RunSnapshot {
    const now = this.clock();
    const total = this.stages.length;
    let done = 0;
    let weight = 0;
    let activeIndex: number | undefined;
    for (let i = 0; i < total; i++) {
      const stage = this.stages[i];
      weight += STAGE_WEIGHTS[stage];
      if (stage === "done") done++;
      else if (activeIndex === undefined) activeIndex = i;
    }
    const fraction = this.phase === "done" ? 1 : total ? weight / total : 0;
    if (fraction > this.highFraction) this.highFraction = fraction;

    let etaMs: number | undefined;
    let etaSource: RunSnapshot["etaSource"];
    const left = total - done;
    if (this.phase === "translating" && left > 0) {
      const measured = this.rate.remainingMs(left);
      if (measured !== undefined) {
        etaMs = measured;
        etaSource = "measured";
      } else if (this.modelledMsPerSentence && this.modelledMsPerSentence > 0 && total >= 2) {
        etaMs = Math.round(this.modelledMsPerSentence * left);
        etaSource = "modelled";
      }
    }

    return {
      phase: this.phase,
      total,
      done,
      stages: [...this.stages],
      steps: [...this.steps],
      activeIndex,
      fraction: this.highFraction,
      etaMs,
      etaSource,
      elapsedMs: this.phase === "idle" ? 0 : Math.max(0, now - this.startedAt),
      quietMs: ACTIVE.has(this.phase) ? Math.max(0, now - this.lastEventAt) : 0,
      loadMs: this.loadStartedAt !== undefined ? now - this.loadStartedAt : this.loadMs,
      loadLabel: this.loadLabel,
      corrections: this.corrections,
    };
  }

  private resize(total: number): void {
    this.stages.length = Math.min(this.stages.length, total);
    this.steps.length = this.stages.length;
    while (this.stages.length < total) {
      this.stages.push("queued");
      this.steps.push(undefined);
    }
  }

  private stage(index: number, stage: SentenceStage, step: CheckStep | undefined, now: number): void {
    if (!Number.isInteger(index) || index < 0 || !(stage in STAGE_WEIGHTS)) return;
    if (index >= this.stages.length) this.resize(index + 1);
    const current = this.stages[index];
    if (current === "done" || STAGE_WEIGHTS[stage] < STAGE_WEIGHTS[current]) return;
    this.stages[index] = stage;
    this.steps[index] = stage === "checking" ? step : undefined;
    if (stage === "done") {
      this.rate.add(now - (this.lastDoneAt ?? this.startedAt));
      this.lastDoneAt = now;
    }
    if (this.phase === "planning") this.phase = "translating";
  }

  private notify(): void {
    for (const watcher of [...this.watchers]) {
      try {
        watcher();
      } catch {
        // a broken view must not stop the others or the run
      }
    }
    if (this.listeners.size === 0) return;
    const snapshot = this.snapshot();
    for (const listener of [...this.listeners]) {
      try {
        listener(snapshot);
      } catch {
        // a broken view must not stop the others or the run
      }
    }
  }
}

/** A remaining time in words, or undefined when there is nothing to say. */
export function etaWords(ms: number | undefined | null): string | undefined {
  if (ms === undefined || ms === null || typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return undefined;
  const s = Math.ceil(ms / 1000);
  if (s < 45) return "less than a minute";
  const m = Math.ceil(s / 60);
  if (m < 60) return m === 1 ? "about a minute" : `about ${m} minutes`;
  const h = ms / 3600000;
  if (h < 24) {
    const r = h < 2 ? Math.round(h * 2) / 2 : Math.round(h);
    if (r === 1) return "about an hour";
    return `about ${Number.isInteger(r) ? r : r.toFixed(1)} hours`;
  }
  const d = Math.round(h / 24);
  return d === 1 ? "about a day" : `about ${d} days`;
}

export function formatElapsed(ms: number): string {
  const s = Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1000)) : 0;
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${String(s % 60).padStart(2, "0")}s`;
}

function plural(unit: string, n: number): string {
  return n === 1 ? unit : `${unit}s`;
}

export function countPhrase(done: number, total: number, unit: string): string {
  return `${done} of ${total} ${plural(unit, total)}`;
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function describeRun(snapshot: RunSnapshot, options: DescribeOptions = {}): RunText {
  const unit = options.unit ?? "sentence";
  const units = `${unit}s`;
  const { total, done } = snapshot;
  const quiet = snapshot.quietMs >= QUIET_AFTER_MS;
  const words = etaWords(snapshot.etaMs);
  const remaining = words === undefined ? undefined : snapshot.etaSource === "measured" ? `${words} left` : `roughly ${words} left`;

  switch (snapshot.phase) {
    case "idle":
      return { headline: "", detail: undefined, reassure: false };
    case "loading": {
      const loadMs = snapshot.loadMs ?? 0;
      const label =
        snapshot.loadLabel ??
        `Loading the translator${options.packSize ? ` (${options.packSize})` : ""}${options.firstRun === false ? "" : " — once per visit"}`;
      const slow = loadMs >= SLOW_LOAD_MS;
      return {
        headline: loadMs >= LOAD_CLOCK_FROM_MS ? `${label} · ${formatElapsed(loadMs)}` : label,
        detail: slow ? "A slower device takes longer on this setup step — it is still working." : undefined,
        reassure: slow,
      };
    }
    case "planning":
      return {
        headline: options.planningLabel ?? (total > 0 ? `Preparing ${total} ${plural(unit, total)}` : "Preparing"),
        detail: quiet ? "still working — this can take a moment on this device" : undefined,
        reassure: quiet,
      };
    case "translating": {
      const shown = snapshot.activeIndex ?? total - 1;
      let verb = "translating";
      if (snapshot.stages[shown] === "checking") verb = options.checkingVerb ?? "checking";
      const headline = total > 1 ? `${capitalise(verb)} ${unit} ${shown + 1} of ${total}` : `${capitalise(verb)} your text`;
      const parts: string[] = [];
      if (total > 1) {
        parts.push(`${done} done`);
        const checking = snapshot.stages.filter((s) => s === "checking").length;
        if (checking > 0) parts.push(`${checking} being checked`);
      }
      if (remaining) parts.push(remaining);
      if (quiet) parts.push(`still working — long ${units} take longer on this device`);
      return { headline, detail: parts.length ? parts.join(" · ") : undefined, reassure: quiet };
    }
    case "finishing":
      return {
        headline:
          options.finishingLabel ?? (total > 1 ? "Finishing — checking terms across the whole text" : "Finishing"),
        detail: undefined,
        reassure: quiet,
      };
    case "stopping":
      return {
        headline: total > 1 ? `Stopping — keeping the ${done} finished ${plural(unit, done)}` : "Stopping",
        detail: quiet ? `the ${unit} in flight is being cut short — this can take a moment on this device` : undefined,
        reassure: quiet,
      };
    case "done":
      return {
        headline: `Done · ${total} ${plural(unit, total)} · ${formatElapsed(snapshot.elapsedMs)}`,
        detail: undefined,
        reassure: false,
      };
    case "stopped":
      return { headline: `Stopped · ${countPhrase(done, total, unit)} kept`, detail: undefined, reassure: false };
    case "failed":
      return { headline: "Translation failed", detail: undefined, reassure: false };
  }
}
