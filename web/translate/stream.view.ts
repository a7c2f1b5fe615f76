// The per-sentence result of a run. It may be called again at any time and updates in place; the
// stream keeps its slot elements, touches only a slot whose content changed, and can be told
// which slots changed so that a long run costs the same per sentence as a short one. Its slots
// sit in blocks of at most `SLOTS_PER_BLOCK`, each laid out on its own: the lines of one long
// inline paragraph would all be laid out again whenever any slot in it changed. A whole drawing
// of a long stream can be spread over turns, a few blocks at a time from the top, so that no
// single task builds thousands of slots.

import type { CheckStep, SentenceStage } from "../pipeline/index";
import { MAX_SEGMENT_MARKS } from "../ui/progress";

/** The most slots one block of the stream holds. */
export const SLOTS_PER_BLOCK = 50;

/**
 * A part of a spread-out drawing ends with the first block that brings it to this many slots:
 * a part is a task of its own, and a run's first drawing holds its status and first part.
 */
export const SLOTS_PER_PART = 50;

/** How many slots either side of the one in view a redrawn long stream fills first. */
export const VIEW_REACH = 100;

/** Where a whole drawing may be spread: `later` runs the next part in a later turn. */
export interface StreamSpread {
  later(work: () => void): void;
}

export interface StreamOptions {
  stages: readonly (SentenceStage | undefined)[];
  steps?: readonly (CheckStep | undefined)[];
  texts: readonly (string | undefined)[];
  sources: readonly string[];
  dir?: "rtl" | "ltr";
  renderDone?: (index: number, text: string) => Element | null;
  /** The text after each slot but the last: one space, or per slot (paragraph breaks). */
  separator?: string | ((index: number) => string);
  /** Slots that end a paragraph: a new block starts after them, where the text breaks anyway. */
  blockEnds?: ReadonlySet<number>;
}

// What a slot shows, so an unchanged slot is left alone.
const drawn = new WeakMap<Element, string>();

function skeletonWidth(source: string | undefined, reference: number): string {
  if (source === undefined) return "60%";
  const percent = Math.round((source.length / reference) * 100);
  return `${Math.min(100, Math.max(18, percent))}%`;
}

function drawSlot(slot: HTMLElement, i: number, options: StreamOptions, reference: number): void {
  const { renderDone } = options;
  const doc = slot.ownerDocument;
  const stage = options.stages[i] ?? "queued";
  const text = options.texts[i] ?? "";
  const step = options.steps?.[i];
  const done = stage === "done" && text !== "" && renderDone !== undefined;
  const width = text ? "" : skeletonWidth(options.sources[i], reference);
  const key = `${stage}\u0000${step ?? ""}\u0000${done ? "d" : ""}\u0000${width}\u0000${text}`;
  if (slot.dataset.stage !== stage) slot.dataset.stage = stage;
  if (slot.dataset.index !== String(i)) slot.dataset.index = String(i);
  if (step) {
    if (slot.dataset.step !== step) slot.dataset.step = step;
  } else if (slot.dataset.step !== undefined) {
    delete slot.dataset.step;
  }
  if (drawn.get(slot) === key) return;
  drawn.set(slot, key);
  if (done) {
    const made = renderDone(i, text);
    if (made) slot.replaceChildren(made);
    else slot.textContent = text;
  } else if (text) {
    if (stage === "drafting") {
      const caret = doc.createElement("span");
      caret.className = "cb-caret";
      caret.setAttribute("aria-hidden", "true");
      slot.replaceChildren(doc.createTextNode(text), caret);
    } else {
      slot.textContent = text;
    }
  } else {
    const skeleton = doc.createElement("span");
    skeleton.className = "cb-skeleton";
    skeleton.style.setProperty("--cb-slot-w", width);
    slot.replaceChildren(skeleton);
  }
}

// A whole drawing of a stream element, as far as it got: blocks are built in order, and the
// slots below `built` sit in their blocks drawn. `options` are the latest given, so a slot
// changed before its block is built is drawn from them when it is.
interface StreamLayout {
  slots: HTMLElement[];
  count: number;
  reference: number;
  options: StreamOptions;
  separatorAt: (index: number) => string;
  /** Where each block ends (exclusive). */
  ends: number[];
  nextBlock: number;
  built: number;
  lastBlock?: HTMLElement;
  spread?: StreamSpread;
}
const layouts = new WeakMap<HTMLElement, StreamLayout>();
// Who waits for the spread-out drawing of an element to be complete.
const waiters = new WeakMap<HTMLElement, (() => void)[]>();

const isBlock = (node: Node | null): node is HTMLElement =>
  node !== null && node.nodeType === 1 && (node as Element).classList.contains("cb-block");

function makeElement(doc: Document, className: string): HTMLElement {
  const made = doc.createElement("span");
  made.className = className;
  return made;
}

function blockEnds(count: number, paragraphEnds: ReadonlySet<number> | undefined): number[] {
  const ends: number[] = [];
  let inBlock = 0;
  for (let i = 0; i < count; i++) {
    inBlock++;
    if (i === count - 1 || inBlock >= SLOTS_PER_BLOCK || paragraphEnds?.has(i)) {
      ends.push(i + 1);
      inBlock = 0;
    }
  }
  return ends;
}

// Builds the next block: its slots in order, each but the stream's last followed by its
// separator, then draws them. Whatever else the reused block held belongs further on and moves
// to the front of the next block, so that it stays in view, in order, until its own block is
// built; the stream's last block drops it.
function buildBlock(element: HTMLElement, layout: StreamLayout): number {
  const doc = element.ownerDocument;
  const start = layout.nextBlock === 0 ? 0 : layout.ends[layout.nextBlock - 1];
  const end = layout.ends[layout.nextBlock];
  const at = layout.lastBlock ? layout.lastBlock.nextSibling : element.firstChild;
  let block: HTMLElement;
  if (isBlock(at)) block = at;
  else {
    block = makeElement(doc, "cb-block");
    element.insertBefore(block, at);
  }
  let node = block.firstChild;
  for (let i = start; i < end; i++) {
    const slot = (layout.slots[i] ??= makeElement(doc, "cb-slot"));
    if (node === slot) node = slot.nextSibling;
    else block.insertBefore(slot, node);
    if (i === layout.count - 1) break;
    const separator = layout.separatorAt(i);
    if (node && node.nodeType === 3) {
      if (node.nodeValue !== separator) node.nodeValue = separator;
      node = node.nextSibling;
    } else {
      block.insertBefore(doc.createTextNode(separator), node);
    }
  }
  if (node) {
    let next: Node | null = null;
    if (end < layout.count) {
      next = block.nextSibling;
      if (!isBlock(next)) next = element.insertBefore(makeElement(doc, "cb-block"), next);
    }
    const front = next?.firstChild ?? null;
    while (node) {
      const after: ChildNode | null = node.nextSibling;
      if (next) next.insertBefore(node, front);
      else node.remove();
      node = after;
    }
  }
  for (let i = start; i < end; i++) drawSlot(layout.slots[i], i, layout.options, layout.reference);
  layout.lastBlock = block;
  layout.nextBlock++;
  layout.built = end;
  return end - start;
}

// Whether the box was last seen scrolled away from its top, where the first blocks, built
// first anyway, are what shows. Known from its scroll events, watched from its first drawing
// on (before it the box held no slots), so that a box at its top is not laid out to find
// what shows of it.
const awayFromTop = new WeakMap<HTMLElement, boolean>();
function watchScrolling(element: HTMLElement): void {
  if (awayFromTop.has(element)) return;
  awayFromTop.set(element, false);
  element.addEventListener("scroll", () => awayFromTop.set(element, element.scrollTop > 0), { passive: true });
}

// The index of a slot in the middle of what shows of the element's present drawing.
function slotInView(element: HTMLElement): number | undefined {
  const doc = element.ownerDocument;
  if (typeof doc.elementFromPoint !== "function") return undefined;
  const box = element.getBoundingClientRect();
  const top = Math.max(box.top, 0);
  const bottom = Math.min(box.bottom, doc.defaultView?.innerHeight ?? box.bottom);
  if (bottom <= top) return undefined;
  const hit = doc.elementFromPoint(box.left + box.width / 2, (top + bottom) / 2);
  const slot = hit?.closest(".cb-slot") ?? hit?.closest(".cb-block")?.querySelector(".cb-slot");
  if (!slot || !element.contains(slot)) return undefined;
  const index = Number((slot as HTMLElement).dataset.index);
  return Number.isInteger(index) ? index : undefined;
}

function drawParts(element: HTMLElement, layout: StreamLayout): void {
  let inPart = 0;
  while (layout.nextBlock < layout.ends.length && (!layout.spread || inPart < SLOTS_PER_PART)) {
    inPart += buildBlock(element, layout);
  }
  if (layout.nextBlock < layout.ends.length) {
    const spread = layout.spread!;
    spread.later(() => {
      if (layouts.get(element) !== layout) return; // a newer drawing took over
      if (!element.classList.contains("cb-stream")) {
        layouts.delete(element);
        settle(element);
      } else if (layout.lastBlock && layout.lastBlock.parentNode !== element) {
        // the box was written over meanwhile: start again from what it holds now
        renderStream(element, layout.options, undefined, spread);
      } else {
        drawParts(element, layout);
      }
    });
    return;
  }
  // Blocks beyond the last, with the slots of a longer stream, go.
  let rest = layout.lastBlock ? layout.lastBlock.nextSibling : element.firstChild;
  while (rest) {
    const after: ChildNode | null = rest.nextSibling;
    rest.remove();
    rest = after;
  }
  settle(element);
}

function settle(element: HTMLElement): void {
  const waiting = waiters.get(element);
  waiters.delete(element);
  waiting?.forEach((resolve) => resolve());
}

/** Resolves once the element holds the whole of its latest drawing (at once if it does now). */
export function streamDrawn(element: HTMLElement): Promise<void> {
  const layout = layouts.get(element);
  if (!layout || layout.nextBlock >= layout.ends.length) return Promise.resolve();
  return new Promise((resolve) => {
    const waiting = waiters.get(element) ?? [];
    waiting.push(resolve);
    waiters.set(element, waiting);
  });
}

/**
 * Draws the streamed result. Given `changed`, only those slots are drawn, provided the
 * element still holds the slots of the last whole drawing and their number is unchanged;
 * otherwise (and without `changed`) every slot is checked. Given `spread`, a whole drawing
 * of more than `SLOTS_PER_PART` slots builds its first blocks now and the others in later
 * turns; a slot changed meanwhile is drawn now if its block is built, else with its block.
 */
export function renderStream(
  element: HTMLElement,
  options: StreamOptions,
  changed?: Iterable<number>,
  spread?: StreamSpread,
): void {
  const { stages, texts, sources } = options;
  const slots = Math.max(stages.length, texts.length);
  const last = layouts.get(element);
  if (changed && last && last.count === slots && element.classList.contains("cb-stream")) {
    const indexes = [...changed].filter((i) => i >= 0 && i < slots);
    if (indexes.every((i) => i >= last.built || last.slots[i].parentElement?.parentElement === element)) {
      last.options = options;
      for (const i of indexes) if (i < last.built) drawSlot(last.slots[i], i, options, last.reference);
      return;
    }
  }

  // A long stream scrolled away from its top gets the content of the slots in view first;
  // they move into their new blocks, if any, when those are built. Only a box that holds the
  // slots of an earlier drawing has them to show: asked of any other box (a run's first
  // drawing), where its slots are would only lay the page out ahead of the frame.
  const holdsSlots = spread && slots > SLOTS_PER_PART && element.querySelector(":scope > .cb-block > .cb-slot") !== null;
  watchScrolling(element);
  const viewed = holdsSlots && awayFromTop.get(element) ? slotInView(element) : undefined;
  let reference = 1;
  for (const s of sources) if (s.length > reference) reference = s.length;
  const separator = options.separator;
  const separatorAt = typeof separator === "function" ? separator : () => separator ?? " ";

  element.classList.add("cb-stream");
  // Hundreds of shimmering placeholders cost a repaint each per frame; a long run keeps its
  // queued ones still.
  element.classList.toggle("cb-stream--many", slots > MAX_SEGMENT_MARKS);
  if (options.dir) element.setAttribute("dir", options.dir);
  element.setAttribute("aria-live", "polite");

  // Slots and blocks are reused in order; anything else at the top level goes at once, so a
  // placeholder text is not left beside the first blocks of a spread-out drawing. The slots are
  // found by one query: a call into the page per slot held a 10,000-slot box for tens of ms.
  const oldSlots = Array.from(element.querySelectorAll<HTMLElement>(":scope > .cb-block > .cb-slot"));
  for (let node = element.firstChild; node; ) {
    const next: ChildNode | null = node.nextSibling;
    if (!isBlock(node)) node.remove();
    node = next;
  }
  const layout: StreamLayout = {
    slots: oldSlots.slice(0, slots),
    count: slots,
    reference,
    options,
    separatorAt,
    ends: blockEnds(slots, options.blockEnds),
    nextBlock: 0,
    built: 0,
    spread,
  };
  layouts.set(element, layout);
  drawParts(element, layout);
  if (viewed === undefined) return;
  const from = Math.max(layout.built, viewed - VIEW_REACH);
  const to = Math.min(layout.slots.length, viewed + VIEW_REACH);
  for (let i = from; i < to; i++) {
    if (layout.slots[i].parentElement?.parentElement === element) drawSlot(layout.slots[i], i, options, reference);
  }
}
