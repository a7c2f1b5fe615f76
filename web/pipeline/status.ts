// Progress events of a run and the per-sentence stage tracker that sends them. A stage
// never moves back and "done" is final, so a listener can draw each event as it comes.

/** Sent once per run, before any sentence is handed over. */
export interface PlanEvent {
  kind: "plan";
  /** Source sentences of the run. */
  total: number;
  /** Sentences that go to the engine (after memory hits and duplicates). */
  unique: number;
  /** Translation-memory hits. */
  corrections: number;
}

export type SentenceStage = "queued" | "drafting" | "checking" | "done";
export type CheckStep = "judging" | "guards";

export interface StageEvent {
  kind: "stage";
  index: number;
  stage: SentenceStage;
  /** Present only when one was given. */
  step?: CheckStep;
}

export interface PassEvent {
  kind: "pass";
  name: "consistency" | "finish";
  state: "start" | "end";
}

export type StatusEvent = PlanEvent | StageEvent | PassEvent;
export type StatusListener = (event: StatusEvent) => void;

const STAGE_RANK: Record<SentenceStage, number> = { queued: 0, drafting: 1, checking: 2, done: 3 };

/** Calls the listener when there is one; whatever it throws is ignored, so a broken view cannot end a run. */
export function safeEmit(listener: StatusListener | undefined, event: StatusEvent): void {
  if (!listener) return;
  try {
    listener(event);
  } catch {
    // the run does not depend on its listener
  }
}

export class StageTracker {
  private readonly stages: SentenceStage[];
  private readonly steps: (CheckStep | undefined)[];

  constructor(
    count: number,
    private readonly emit?: StatusListener,
  ) {
    this.stages = Array.from({ length: count }, () => "queued" as const);
    this.steps = Array.from({ length: count }, () => undefined);
  }

  /** Moves a sentence forward; a move back, a repeat or any move after "done" sends nothing. */
  set(index: number, stage: SentenceStage, step?: CheckStep): void {
    if (!Number.isInteger(index) || index < 0 || index >= this.stages.length) return;
    const current = this.stages[index];
    if (current === "done") return;
    if (STAGE_RANK[stage] < STAGE_RANK[current]) return;
    if (stage === current && step === this.steps[index]) return;
    this.stages[index] = stage;
    this.steps[index] = stage === "checking" ? step : undefined;
    const event: StageEvent = { kind: "stage", index, stage };
    if (step !== undefined) event.step = step;
    safeEmit(this.emit, event);
  }

  setAll(indexes: readonly number[], stage: SentenceStage, step?: CheckStep): void {
    for (const index of indexes) this.set(index, stage, step);
  }

  get(index: number): SentenceStage | undefined {
    return this.stages[index];
  }
}
