// A run snapshot for tests: a translating run with nothing known yet, plus the given fields.
import type { RunSnapshot } from "./progress";

export function snap(over: Partial<RunSnapshot>): RunSnapshot {
  return {
    phase: "translating",
    total: 0,
    done: 0,
    stages: [],
    steps: [],
    activeIndex: undefined,
    fraction: 0,
    etaMs: undefined,
    etaSource: undefined,
    elapsedMs: 0,
    quietMs: 0,
    loadMs: undefined,
    loadLabel: undefined,
    corrections: 0,
    ...over,
  };
}
