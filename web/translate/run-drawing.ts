// When the Translate tab draws a run's progress into its result box. Changes are gathered and
// drawn together in a frame: the status once, and only the slots that changed, unless the slots
// themselves changed (a plan of another length, the end of the run).
//
// The layout of a long result grows with its text, so once it takes longer than a frame the
// slots wait four times as long as it took before they are drawn again: layout keeps to a fifth
// of the run however long the text is. The status is drawn in every frame asked for, which in a
// long run comes ten times a second at most, and four where the window composites in software.
// There, and for a long text anywhere, a run's first drawing shows the status alone and the
// slots follow in the next frame: the panes grow with each, a growth that costs the web view in
// proportion to the input's text, and the two in one frame hold the page for longer than either.
//
// Nothing here touches the page: the tab hands in its frames, clock and layout, and draws.

import { SOFTWARE_DRAW_INTERVAL_MS, compositesInSoftware } from "../ui/compositing";
import { MAX_SEGMENT_MARKS, runEnded, type RunSnapshot } from "../ui/progress";

/** A layout of a long result longer than a frame makes the next drawing of its slots wait. */
const SLOW_LAYOUT_MS = 16;
/**
 * The least time between two drawings of a long run's progress where the window composites on
 * a GPU: each drawing costs its frame a style pass, a layout and a commit that grow with the
 * result, which drawn in every frame took a third of a long run's time, and ten drawings a
 * second read as smoothly.
 */
const LONG_RUN_DRAW_INTERVAL_MS = 100;
/** A layout found fast is measured again after this many drawings of the slots. */
const MEASURE_EVERY = 8;
/** The status's clock moves on once a second even when nothing else changes. */
const TICK_MS = 1000;

export interface FrameClock {
  /** Runs `work` in the window's next frame. */
  requestFrame(work: () => void): void;
  /** Runs `work` once, `ms` from now; the returned function cancels it. */
  after(ms: number, work: () => void): () => void;
  now(): number;
}

/** The least time between two drawings of a run of this many sentences. */
export function drawInterval(sentences: number): number {
  if (compositesInSoftware()) return SOFTWARE_DRAW_INTERVAL_MS;
  return sentences > MAX_SEGMENT_MARKS ? LONG_RUN_DRAW_INTERVAL_MS : 0;
}

/**
 * The tab's frames, for all its runs: a drawing comes in the next frame, no sooner than
 * `interval` after the last one drawn in a frame unless it is asked for as the `next` one.
 */
export class FramePacer {
  /** Set by each drawing of a run from its number of sentences. */
  interval = drawInterval(0);
  private drawnAt = -Infinity;

  constructor(readonly clock: FrameClock) {}

  request(work: () => void, next = false): void {
    const drawing = () => {
      this.drawnAt = this.clock.now();
      work();
    };
    const wait = next ? 0 : this.drawnAt + this.interval - this.clock.now();
    if (wait <= 0) this.clock.requestFrame(drawing);
    else this.clock.after(wait, () => this.clock.requestFrame(drawing));
  }
}

/** What a run's drawing draws, in the tab's result box. */
export interface RunDrawingTarget {
  status(snapshot: RunSnapshot): void;
  /** Draws the slots: every one, or only those `changed`. */
  slots(snapshot: RunSnapshot, changed: ReadonlySet<number> | undefined): void;
  /** Lays the drawn result out at once, so its cost shows on the clock. */
  measure(): void;
}

/** The drawing of one run, from its first change to the last drawing at its end. */
export class RunDrawing {
  private progress: (() => RunSnapshot) | undefined;
  private lastSnapshot: RunSnapshot | undefined;
  private frameAsked = false;
  private whole = true;
  private readonly changed = new Set<number>();
  private slotsDueAt = 0;
  private drawsUnmeasured = MEASURE_EVERY;
  private firstDrawing = true;
  // Whether the ended run's slots are drawn whole and nothing changed since: its last
  // drawing then has no slots left to draw.
  private endDrawn = false;
  private streamingSlots = true;
  private cancelSlotsWait: (() => void) | undefined;
  private cancelTick: (() => void) | undefined;

  constructor(
    private readonly pacer: FramePacer,
    private readonly target: RunDrawingTarget,
  ) {}

  /** Whether the result is still drawn as the run's slots rather than as a plain text. */
  get streaming(): boolean {
    return this.streamingSlots;
  }

  /** The run's progress is there to draw from: its status is drawn at least once a second. */
  start(progress: () => RunSnapshot): void {
    this.progress = progress;
    const tick = () => {
      this.cancelTick = this.pacer.clock.after(TICK_MS, tick);
      this.drawNextFrame();
    };
    this.cancelTick = this.pacer.clock.after(TICK_MS, tick);
  }

  statusChanged(): void {
    this.endDrawn = false;
    this.drawNextFrame();
  }

  slotChanged(index: number): void {
    this.endDrawn = false;
    this.changed.add(index);
    this.drawNextFrame();
  }

  /** The slots as a whole changed: their number, their texts or how they are joined. */
  streamChanged(): void {
    this.endDrawn = false;
    this.whole = true;
    this.drawNextFrame();
  }

  /** Draws every slot again; after the run, at once, from the last drawing's snapshot. */
  redrawWhole(): void {
    if (this.progress) {
      this.streamChanged();
      return;
    }
    this.whole = true;
    this.draw(this.lastSnapshot);
  }

  /** The result is a plain text from now on: only the status is drawn. */
  stopStreaming(): void {
    this.streamingSlots = false;
  }

  /**
   * The run is over: its last drawing is not left to a frame, so the run ends with its result
   * in place, and a frame asked for before draws nothing.
   */
  finish(): void {
    this.cancelTick?.();
    this.cancelSlotsWait?.();
    this.cancelTick = this.cancelSlotsWait = undefined;
    const progress = this.progress;
    this.progress = undefined;
    // One that a frame already drew whole at the run's end is not walked again.
    if (!this.endDrawn) this.whole = true;
    if (progress) this.draw(progress());
  }

  private drawNextFrame(): void {
    if (this.frameAsked) return;
    this.frameAsked = true;
    this.pacer.request(() => this.draw());
  }

  private draw(snapshot: RunSnapshot | undefined = this.progress?.()): void {
    this.frameAsked = false;
    if (!snapshot) return;
    this.lastSnapshot = snapshot;
    this.pacer.interval = drawInterval(snapshot.stages.length);
    this.target.status(snapshot);
    if (!this.streamingSlots) return;
    const ended = runEnded(snapshot.phase);
    const long = snapshot.stages.length > MAX_SEGMENT_MARKS;
    if (this.firstDrawing) {
      this.firstDrawing = false;
      if (!ended && (compositesInSoftware() || long)) {
        this.frameAsked = true;
        this.pacer.request(() => this.draw(), true);
        return;
      }
    }
    const clock = this.pacer.clock;
    const now = clock.now();
    if (!this.whole && now < this.slotsDueAt) {
      if (this.changed.size > 0 && this.cancelSlotsWait === undefined) {
        this.cancelSlotsWait = clock.after(this.slotsDueAt - now, () => {
          this.cancelSlotsWait = undefined;
          this.drawNextFrame();
        });
      }
      return;
    }
    this.target.slots(snapshot, this.whole ? undefined : this.changed);
    if (this.whole) this.endDrawn = ended;
    this.whole = false;
    this.changed.clear();
    // A long result is laid out here rather than after the frame, so its cost is known. That
    // layout comes on top of the frame's own once the page animates, so a layout found fast
    // is measured again only every few drawings of the slots. The drawings of an ended run
    // have no later ones to pace: their layout is left to the frame, which for the last one,
    // drawn outside a frame, is a task of its own rather than one more stretch of this one.
    if (!long || ended) return;
    if (this.slotsDueAt === 0 && this.drawsUnmeasured < MEASURE_EVERY) {
      this.drawsUnmeasured++;
      return;
    }
    this.drawsUnmeasured = 1;
    const before = clock.now();
    this.target.measure();
    const after = clock.now();
    this.slotsDueAt = after - before > SLOW_LAYOUT_MS ? after + 4 * (after - before) : 0;
  }
}
