// When a run's progress is drawn, with frames, timers and layouts that come only when the test
// gives them, and a real run's progress to draw from.
import { afterEach, describe, expect, it } from "vitest";
import { RunProgress } from "../ui/progress";
import { FramePacer, RunDrawing, type FrameClock } from "./run-drawing";

type Drawn = ["status", string] | ["slots", "whole" | number[]];

/** A run of `sentences` sentences drawn through fake frames, timers and layout. */
function setup(sentences: number, layoutMs = 0) {
  let clock = 1000;
  let frames: (() => void)[] = [];
  const timers: { at: number; work: () => void; live: boolean }[] = [];
  const frameClock: FrameClock = {
    requestFrame: (work) => void frames.push(work),
    after: (ms, work) => {
      const timer = { at: clock + ms, work, live: true };
      timers.push(timer);
      return () => void (timer.live = false);
    },
    now: () => clock,
  };
  const drawn: Drawn[] = [];
  let layouts = 0;
  const pacer = new FramePacer(frameClock);
  const drawing = new RunDrawing(pacer, {
    status: (snapshot) => drawn.push(["status", snapshot.phase]),
    slots: (_, changed) => drawn.push(["slots", changed ? [...changed].sort((a, b) => a - b) : "whole"]),
    measure: () => {
      layouts++;
      clock += layoutMs;
    },
  });
  const progress = new RunProgress({ clock: () => clock });
  progress.watch(() => drawing.statusChanged());
  drawing.start(() => progress.snapshot());
  progress.start(sentences);
  return {
    drawing,
    progress,
    /** Runs the frames asked for so far and gives what they drew. */
    frame(): Drawn[] {
      const from = drawn.length;
      for (const work of frames.splice(0)) work();
      return drawn.slice(from);
    },
    framesAsked: () => frames.length,
    /** Moves the clock on, running the timers that come due on the way. */
    pass(ms: number) {
      const end = clock + ms;
      for (;;) {
        const due = timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        due.live = false;
        clock = due.at;
        due.work();
      }
      clock = end;
    },
    /** Moves the clock alone, as time that passes between events. */
    wait: (ms: number) => void (clock += ms),
    drawn: () => drawn.splice(0),
    layouts: () => layouts,
    dropFrames: () => (frames = []),
    /** Finishes the run as the tab does: the progress ends, then its last drawing. */
    end(phase: "done" | "stopped" | "failed" = "done"): Drawn[] {
      const from = drawn.length;
      progress.finish(phase);
      drawing.finish();
      return drawn.slice(from);
    },
  };
}

/** A drawing of the status in this phase, then of the slots, where given. */
const drew = (phase: string, slots?: "whole" | number[]): Drawn[] => (slots ? [["status", phase], ["slots", slots]] : [["status", phase]]);

const done = (run: ReturnType<typeof setup>, index: number) => {
  run.progress.observe({ kind: "stage", index, stage: "done" });
  run.drawing.slotChanged(index);
};

const flagged = globalThis as { __PARLOWEN_SOFTWARE_COMPOSITING__?: boolean };
afterEach(() => {
  delete flagged.__PARLOWEN_SOFTWARE_COMPOSITING__;
});

describe("a short run's drawing", () => {
  it("gathers the changes between two frames into one drawing of the status and the changed slots", () => {
    const run = setup(3);
    expect(run.framesAsked()).toBe(1);
    expect(run.frame()).toEqual(drew("planning", "whole"));
    done(run, 2);
    run.progress.observe({ kind: "stage", index: 0, stage: "drafting" });
    run.drawing.slotChanged(0);
    done(run, 0);
    expect(run.framesAsked()).toBe(1);
    expect(run.frame()).toEqual(drew("translating", [0, 2]));
    // nothing changed since: no frame is asked for
    expect(run.framesAsked()).toBe(0);
  });

  it("draws every slot again when the slots as a whole changed, and only the changed ones after", () => {
    const run = setup(3);
    run.frame();
    done(run, 1);
    run.drawing.streamChanged();
    expect(run.frame()).toEqual(drew("translating", "whole"));
    done(run, 0);
    expect(run.frame()).toEqual(drew("translating", [0]));
  });

  it("draws the status's clock once a second while nothing changes, and stops with the run", () => {
    const run = setup(3);
    run.frame();
    run.pass(999);
    expect(run.framesAsked()).toBe(0);
    run.pass(1);
    expect(run.frame()).toEqual(drew("planning", []));
    run.pass(1000);
    expect(run.framesAsked()).toBe(1);
    run.frame();
    run.end();
    expect(run.frame()).toEqual([]);
    run.pass(5000);
    expect(run.framesAsked()).toBe(0);
  });
});

describe("the end of a run", () => {
  it("draws the ended run whole at once, with no frame, and a frame asked for before draws nothing", () => {
    const run = setup(3);
    run.frame();
    [0, 1, 2].forEach((i) => done(run, i));
    expect(run.framesAsked()).toBe(1);
    expect(run.end()).toEqual(drew("done", "whole"));
    expect(run.frame()).toEqual([]);
  });

  it("does not draw the slots whole again when a frame drew them whole after the run ended", () => {
    const run = setup(3);
    run.frame();
    [0, 1, 2].forEach((i) => done(run, i));
    run.progress.finish("done");
    // the finished text is put in place and asked for before the run's last steps
    run.drawing.streamChanged();
    expect(run.frame()).toEqual(drew("done", "whole"));
    run.drawn();
    run.drawing.finish();
    expect(run.drawn()).toEqual(drew("done", []));
  });

  it("draws only the status once the result is a plain text", () => {
    const run = setup(3);
    run.frame();
    run.drawing.stopStreaming();
    done(run, 0);
    expect(run.frame()).toEqual(drew("translating"));
    expect(run.end("failed")).toEqual(drew("failed"));
    expect(run.drawing.streaming).toBe(false);
  });

  it("draws the slots whole again at once after the run from its last snapshot", () => {
    const run = setup(3);
    run.frame();
    run.end("stopped");
    run.drawn();
    run.drawing.redrawWhole();
    expect(run.drawn()).toEqual(drew("stopped", "whole"));
    expect(run.frame()).toEqual([]);
  });

  it("ends a run that never got its progress without drawing", () => {
    const drawn: string[] = [];
    const unstarted = new RunDrawing(new FramePacer({ requestFrame: () => drawn.push("frame"), after: () => () => {}, now: () => 0 }), {
      status: () => drawn.push("status"),
      slots: () => drawn.push("slots"),
      measure: () => {},
    });
    unstarted.finish();
    unstarted.redrawWhole();
    expect(drawn).toEqual([]);
  });
});

describe("a long run's drawing", () => {
  it("shows the status alone first, the slots in the very next frame, and later drawings a tenth of a second apart", () => {
    const run = setup(60);
    expect(run.frame()).toEqual(drew("planning"));
    expect(run.framesAsked()).toBe(1);
    expect(run.frame()).toEqual(drew("planning", "whole"));
    done(run, 0);
    run.pass(99);
    expect(run.framesAsked()).toBe(0);
    run.pass(1);
    expect(run.frame()).toEqual(drew("translating", [0]));
  });

  it("lays a fast result out on the first drawing of its slots and then on every eighth", () => {
    const run = setup(60);
    run.frame();
    run.frame();
    expect(run.layouts()).toBe(1);
    for (let i = 0; i < 16; i++) {
      done(run, i);
      run.pass(100);
      run.frame();
    }
    expect(run.layouts()).toBe(3);
  });

  it("draws the status in every frame and the slots again only after four times their slow layout", () => {
    const run = setup(60, 100);
    run.frame();
    run.frame();
    run.drawn();
    done(run, 0);
    run.pass(100);
    expect(run.frame()).toEqual(drew("translating"));
    // the slots' wait ends 400 ms after the layout, and then asks for a frame of its own
    run.pass(299);
    expect(run.framesAsked()).toBe(0);
    run.pass(1);
    expect(run.frame()).toEqual(drew("translating", [0]));
    // the end is drawn at once whatever the last layout cost, and left to the frame to lay out
    const laidOut = run.layouts();
    done(run, 1);
    expect(run.end()).toEqual(drew("done", "whole"));
    expect(run.layouts()).toBe(laidOut);
  });
});

describe("a window that composites in software", () => {
  it("shows a short run's status alone first, the slots in the very next frame, and later drawings a quarter second apart", () => {
    flagged.__PARLOWEN_SOFTWARE_COMPOSITING__ = true;
    const run = setup(3);
    expect(run.frame()).toEqual(drew("planning"));
    expect(run.frame()).toEqual(drew("planning", "whole"));
    run.wait(100);
    done(run, 0);
    run.pass(149);
    expect(run.framesAsked()).toBe(0);
    run.pass(1);
    expect(run.frame()).toEqual(drew("translating", [0]));
    // long after the last drawing a change is drawn in the next frame again
    run.wait(1000);
    done(run, 1);
    expect(run.framesAsked()).toBe(1);
  });

  it("draws a run that ends before its slots' frame whole at its end", () => {
    flagged.__PARLOWEN_SOFTWARE_COMPOSITING__ = true;
    const run = setup(3);
    run.frame();
    [0, 1, 2].forEach((i) => done(run, i));
    expect(run.end()).toEqual(drew("done", "whole"));
  });
});
