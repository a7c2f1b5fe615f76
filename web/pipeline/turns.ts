// Turns of the event loop for long synchronous passes. A run over thousands of sentences plans,
// checks and finishes the whole text at once; cut into slices of a few milliseconds, with a
// turn of the event loop between them, the page keeps drawing and answering input meanwhile.

/** Resolves in a later task of the event loop, after what is already queued there. */
export type YieldToLoop = () => Promise<void>;

/** How long one slice of a pass runs before it gives the event loop a turn. */
export const SLICE_MS = 8;

// Pure modules compile without DOM or Node types; what both offer is reached through globalThis.
interface Port {
  onmessage: (() => void) | null;
  postMessage(message: undefined): void;
}
interface LoopGlobals {
  MessageChannel?: new () => { port1: Port; port2: Port };
  setTimeout(work: () => void, ms: number): unknown;
  setImmediate?: (work: () => void) => unknown;
  performance?: { now(): number };
}
const loop = globalThis as unknown as LoopGlobals;

// One channel serves every turn in a page, the turns taken in order. It holds one message at
// a time: WebKit answers the messages queued on a port several to a task, so turns asked for
// together (a run's passes, the parts of its drawing) would run their slices back to back and
// hold off timers, input and frames for tens of ms. Node answers a port's whole queue at once,
// so it takes setImmediate.
let channel: { port1: Port; port2: Port } | undefined;
const waiting: (() => void)[] = [];

function turnChannel(): { port1: Port; port2: Port } | undefined {
  const Channel = loop.MessageChannel;
  if (!channel && typeof Channel === "function") {
    const made = new Channel();
    made.port1.onmessage = () => {
      const next = waiting.shift();
      if (waiting.length > 0) made.port2.postMessage(undefined);
      next?.();
    };
    channel = made;
  }
  return channel;
}

/**
 * A turn of the event loop: a timer waits at least 4 ms from the fifth turn on in a browser,
 * and a microtask lets nothing else run.
 */
export const nextTurn: YieldToLoop = () =>
  new Promise((resolve) => {
    if (typeof loop.setImmediate === "function") {
      loop.setImmediate(resolve);
      return;
    }
    const turns = turnChannel();
    if (!turns) {
      loop.setTimeout(resolve, 0);
      return;
    }
    waiting.push(resolve);
    if (waiting.length === 1) turns.port2.postMessage(undefined);
  });

/** Runs a pass written as a generator to its end at once. */
export function runSteps<T>(steps: Generator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

const now = (): number => loop.performance?.now() ?? Date.now();

/** Cuts a run's passes into slices, yielding between two items once a slice is used up. */
export class Slices {
  private since = now();

  /** Without `yieldTo` nothing yields and a pass runs at once, as before. */
  constructor(
    private readonly yieldTo?: YieldToLoop,
    private readonly budgetMs = SLICE_MS,
  ) {}

  /** Whether the current slice is used up; then `take()` gives the loop its turn. */
  due(): boolean {
    return this.yieldTo !== undefined && now() - this.since >= this.budgetMs;
  }

  async take(): Promise<void> {
    await this.yieldTo?.();
    this.since = now();
  }

  /** Runs a pass written as a generator to its end, yielding between its steps as slices run out. */
  async run<T>(steps: Generator<void, T>): Promise<T> {
    for (;;) {
      if (this.due()) await this.take();
      const step = steps.next();
      if (step.done) return step.value;
    }
  }

  /** Calls `each` for every item, in order, yielding between items as slices run out. */
  async each<T>(items: readonly T[], each: (item: T, index: number) => void): Promise<void> {
    for (let i = 0; i < items.length; i++) {
      if (this.due()) await this.take();
      each(items[i], i);
    }
  }
}
