import { afterEach, describe, expect, it, vi } from "vitest";

// A channel whose port answers every message queued on it in one task, as Node's ports do and
// WebKit's do several at a time. `task` counts the tasks it has run; code resumed by one sees
// that task's number.
function batchingChannel(schedule: (work: () => void) => void) {
  const state = { task: 0, mostQueued: 0 };
  class Channel {
    private queued = 0;
    // Only what the turns use: the answering side's handler and the asking side's post.
    readonly port1 = { onmessage: null as (() => void) | null };
    readonly port2 = {
      postMessage: () => {
        this.queued++;
        state.mostQueued = Math.max(state.mostQueued, this.queued);
        if (this.queued > 1) return;
        schedule(() => {
          state.task++;
          const answered = this.queued;
          this.queued = 0;
          for (let i = 0; i < answered; i++) this.port1.onmessage?.();
        });
      },
    };
  }
  return { Channel, state };
}

async function turnsOnBatchingPort() {
  const realSetImmediate = globalThis.setImmediate;
  const { Channel, state } = batchingChannel((work) => realSetImmediate(work));
  vi.stubGlobal("setImmediate", undefined);
  vi.stubGlobal("MessageChannel", Channel);
  vi.resetModules();
  const { nextTurn } = await import("./turns");
  return { nextTurn, state };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("turns of the event loop on a port that answers its whole queue at once", () => {
  it("resumes turns asked for together each in a task of its own, in the order asked", async () => {
    const { nextTurn, state } = await turnsOnBatchingPort();
    const resumed: { who: number; task: number }[] = [];
    await Promise.all(
      [0, 1, 2].map(async (who) => {
        await nextTurn();
        resumed.push({ who, task: state.task });
      }),
    );
    expect(resumed.map((r) => r.who)).toEqual([0, 1, 2]);
    expect(new Set(resumed.map((r) => r.task)).size).toBe(3);
    expect(state.mostQueued).toBe(1);
  });

  it("gives passes that yield again and again, side by side, every turn they ask for", async () => {
    const { nextTurn, state } = await turnsOnBatchingPort();
    const pass = async (turns: number) => {
      const tasks: number[] = [];
      for (let i = 0; i < turns; i++) {
        await nextTurn();
        tasks.push(state.task);
      }
      return tasks;
    };
    const [short, long] = await Promise.all([pass(3), pass(10)]);
    expect(short).toHaveLength(3);
    expect(long).toHaveLength(10);
    // The two passes take turns: no task resumes both.
    expect(short.filter((task) => long.includes(task))).toEqual([]);
    expect(state.mostQueued).toBe(1);
  });
});
