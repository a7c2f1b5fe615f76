// The two renderers of a run: the status bar (headline, clock, detail, segment strip) and
// the per-sentence result. Both may be called again at any time and update in place; the
// stream keeps its slot elements, touches only a slot whose content changed, and can be told
// which slots changed so that a long run costs the same per sentence as a short one. Its slots
// sit in blocks of at most `SLOTS_PER_BLOCK`, each laid out on its own: the lines of one long
// inline paragraph would all be laid out again whenever any slot in it changed.

import type { CheckStep, SentenceStage } from "../pipeline/index";
import { describeRun, formatElapsed, type DescribeOptions, type RunSnapshot } from "./progress";

export const MAX_SEGMENT_MARKS = 48;

/** The most slots one block of the stream holds. */
export const SLOTS_PER_BLOCK = 50;

export interface RunStatusOptions extends DescribeOptions {
  actions?: HTMLElement;
  noBar?: boolean;
}

const CLOCK_PHASES = new Set(["planning", "translating", "finishing"]);
const BAR_PHASES = new Set(["planning", "translating", "finishing", "stopped"]);

function child(parent: Element, className: string, tag = "div", before?: Node | null): HTMLElement {
  const found = Array.from(parent.children).find((c) => c.classList.contains(className));
  if (found) return found as HTMLElement;
  const made = parent.ownerDocument.createElement(tag);
  made.className = className;
  parent.insertBefore(made, before ?? null);
  return made;
}

export function renderRunStatus(element: HTMLElement, snapshot: RunSnapshot, options: RunStatusOptions = {}): void {
  if (snapshot.phase === "idle") {
    element.hidden = true;
    element.replaceChildren();
    return;
  }
  element.hidden = false;
  element.classList.add("cb-run");
  element.dataset.phase = snapshot.phase;
  element.setAttribute("role", "status");
  element.setAttribute("aria-live", "polite");
  element.style.setProperty("--cb-run-fraction", String(snapshot.fraction));

  const { actions, noBar, ...describe } = options;
  const text = describeRun(snapshot, describe);

  const head = child(element, "cb-run__head", "div", element.firstChild);
  const dot = child(head, "cb-run__dot", "span");
  dot.setAttribute("aria-hidden", "true");
  const headline = child(head, "cb-run__headline", "span");
  const clock = child(head, "cb-run__clock", "span");
  if (headline.textContent !== text.headline) headline.textContent = text.headline;
  const clockText = CLOCK_PHASES.has(snapshot.phase) ? formatElapsed(snapshot.elapsedMs) : "";
  if (clock.textContent !== clockText) clock.textContent = clockText;
  if (actions && actions.parentElement !== head) {
    actions.classList.add("cb-run__actions");
    head.append(actions);
  }

  let detail = element.querySelector<HTMLElement>(":scope > .cb-run__detail");
  if (text.detail) {
    if (!detail) {
      detail = element.ownerDocument.createElement("p");
      detail.className = "cb-run__detail";
      head.after(detail);
    }
    if (detail.textContent !== text.detail) detail.textContent = text.detail;
  } else {
    detail?.remove();
  }

  const existing = element.querySelector<HTMLElement>(":scope > .cb-run__segs");
  if (noBar || snapshot.total <= 0 || !BAR_PHASES.has(snapshot.phase)) {
    existing?.remove();
    return;
  }
  const segs = existing ?? child(element, "cb-run__segs");
  segs.setAttribute("aria-hidden", "true");
  if (snapshot.total > MAX_SEGMENT_MARKS) {
    segs.classList.add("cb-run__segs--bar");
    if (segs.firstChild) segs.replaceChildren();
    return;
  }
  segs.classList.remove("cb-run__segs--bar");
  while (segs.children.length > snapshot.total) segs.lastElementChild?.remove();
  while (segs.children.length < snapshot.total) {
    const seg = element.ownerDocument.createElement("span");
    seg.className = "cb-run__seg";
    segs.append(seg);
  }
  snapshot.stages.forEach((stage, i) => {
    const seg = segs.children[i] as HTMLElement;
    if (seg.dataset.stage !== stage) seg.dataset.stage = stage;
  });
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

// The slots of each stream element and the width reference of its skeletons, as the last
// whole drawing left them, so one changed slot is drawn without walking the others.
interface StreamLayout {
  slots: HTMLElement[];
  reference: number;
}
const layouts = new WeakMap<HTMLElement, StreamLayout>();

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

/**
 * Draws the streamed result. Given `changed`, only those slots are drawn, provided the
 * element still holds the slots of the last whole drawing and their number is unchanged;
 * otherwise (and without `changed`) every slot is checked.
 */
export function renderStream(element: HTMLElement, options: StreamOptions, changed?: Iterable<number>): void {
  const { stages, texts, sources } = options;
  const slots = Math.max(stages.length, texts.length);
  const last = layouts.get(element);
  if (changed && last && last.slots.length === slots && element.classList.contains("cb-stream")) {
    const indexes = [...changed].filter((i) => i >= 0 && i < slots);
    if (indexes.every((i) => last.slots[i].parentElement?.parentElement === element)) {
      for (const i of indexes) drawSlot(last.slots[i], i, options, last.reference);
      return;
    }
  }

  const doc = element.ownerDocument;
  let reference = 1;
  for (const s of sources) if (s.length > reference) reference = s.length;
  const separatorAt =
    typeof options.separator === "function" ? options.separator : () => (options.separator as string | undefined) ?? " ";

  element.classList.add("cb-stream");
  // Hundreds of shimmering placeholders cost a repaint each per frame; a long run keeps its
  // queued ones still.
  element.classList.toggle("cb-stream--many", slots > MAX_SEGMENT_MARKS);
  if (options.dir) element.setAttribute("dir", options.dir);
  element.setAttribute("aria-live", "polite");

  // Blocks in order, each holding its slots in order, each slot but the last of the stream
  // followed by its separator; everything else goes. Slots and blocks are reused in order.
  const oldBlocks = Array.from(element.children).filter((c) => c.classList.contains("cb-block")) as HTMLElement[];
  const oldSlots = oldBlocks.flatMap((b) => Array.from(b.children).filter((c) => c.classList.contains("cb-slot"))) as HTMLElement[];
  const slotEls: HTMLElement[] = oldSlots.slice(0, slots);
  while (slotEls.length < slots) {
    const slot = doc.createElement("span");
    slot.className = "cb-slot";
    slotEls.push(slot);
  }

  // `expect` keeps `wanted` at the cursor of `parent`, inserting it there when it is not.
  const cursor = { parent: element as Node, node: element.firstChild as ChildNode | null };
  const expect = (wanted: Node) => {
    if (cursor.node === wanted) cursor.node = wanted.nextSibling;
    else cursor.parent.insertBefore(wanted, cursor.node);
  };
  const expectText = (text: string) => {
    const node = cursor.node;
    if (node && node.nodeType === 3 && node.nodeValue === text) cursor.node = node.nextSibling;
    else cursor.parent.insertBefore(doc.createTextNode(text), node);
  };
  const dropRest = () => {
    while (cursor.node) {
      const next: ChildNode | null = cursor.node.nextSibling;
      cursor.node.remove();
      cursor.node = next;
    }
  };

  let blockCount = 0;
  const outer = { node: element.firstChild as ChildNode | null };
  const openBlock = () => {
    let block = oldBlocks[blockCount++];
    if (!block) {
      block = doc.createElement("span");
      block.className = "cb-block";
    }
    cursor.parent = element;
    cursor.node = outer.node;
    expect(block);
    outer.node = cursor.node;
    cursor.parent = block;
    cursor.node = block.firstChild;
  };
  let inBlock = 0;
  for (let i = 0; i < slots; i++) {
    if (i === 0) openBlock();
    expect(slotEls[i]);
    inBlock++;
    if (i === slots - 1) break;
    expectText(separatorAt(i));
    if (inBlock >= SLOTS_PER_BLOCK || options.blockEnds?.has(i)) {
      dropRest();
      openBlock();
      inBlock = 0;
    }
  }
  dropRest();
  cursor.parent = element;
  cursor.node = outer.node;
  dropRest();

  for (let i = 0; i < slots; i++) drawSlot(slotEls[i], i, options, reference);
  layouts.set(element, { slots: slotEls, reference });
}
