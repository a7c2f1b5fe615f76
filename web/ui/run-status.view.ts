// The status bar of a run: headline, clock, detail and segment strip. It may be called again
// at any time and updates in place.

import { MAX_SEGMENT_MARKS, describeRun, formatElapsed, type DescribeOptions, type RunSnapshot } from "./progress";

export interface RunStatusOptions extends DescribeOptions {
  actions?: HTMLElement;
  noBar?: boolean;
  /** A line about this run the user should read once, under its detail. */
  note?: string;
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

  const { actions, noBar, note, ...describe } = options;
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

  let noteLine = element.querySelector<HTMLElement>(":scope > .cb-run__note");
  if (note) {
    if (!noteLine) {
      noteLine = element.ownerDocument.createElement("p");
      noteLine.className = "cb-run__note";
      (detail ?? head).after(noteLine);
    }
    if (noteLine.textContent !== note) noteLine.textContent = note;
  } else {
    noteLine?.remove();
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
