// The History tab: every finished run, pinned ones first, filtered by a search text, with
// restore, pin and remove. Entry texts arrive from the store (and from other devices through
// sync), so they are set as text only.

import {
  LANGUAGES,
  clearUnpinnedHistory,
  listHistory,
  removeHistory,
  setHistoryPinned,
  type HistoryEntry,
} from "../pipeline";
import { historyNeedle, historySearch } from "./history-search";

export interface HistoryView {
  refresh(): Promise<void>;
  dispose(): void;
}

export function historyLanguageName(code: string): string {
  if (code === "auto") return "Detected";
  return LANGUAGES.find((l) => l.flores === code)?.nameEn ?? code;
}

function entryTime(ts: number, now = new Date()): string {
  const when = new Date(ts);
  const sameDay = when.toDateString() === now.toDateString();
  return sameDay ? when.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }) : when.toLocaleDateString();
}

export function mountHistoryView(options: { onRestore(entry: HistoryEntry): void; doc?: Document }): HistoryView {
  const doc = options.doc ?? document;
  const search = doc.getElementById("hist-search") as HTMLInputElement;
  const clear = doc.getElementById("hist-clear") as HTMLButtonElement;
  const empty = doc.getElementById("hist-empty") as HTMLElement;
  const list = doc.getElementById("hist-list") as HTMLElement;
  let loaded: HistoryEntry[] = [];
  let matching = historySearch(loaded);
  // Each entry's row is built once a load, so a keystroke only puts rows back in the list.
  let rows = new Map<HistoryEntry, HTMLLIElement>();
  let shownNeedle: string | undefined;
  const listening = new AbortController();
  const { signal } = listening;

  const element = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string) => {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };

  const row = (entry: HistoryEntry) => {
    const item = element("li", "hist-row");
    if (entry.pinned === true) item.dataset.pinned = "true";
    const main = element("button", "hist-main");
    main.type = "button";
    main.title = "Restore this translation";
    main.append(
      element("span", "hist-meta", `${historyLanguageName(entry.source)} → ${historyLanguageName(entry.target)} · ${entryTime(entry.ts)}`),
      element("span", "hist-src", String(entry.sourceText ?? "")),
      element("span", "hist-dst", String(entry.resultText ?? "")),
    );
    main.addEventListener("click", () => options.onRestore(entry), { signal });
    const ops = element("span", "hist-ops");
    const pin = element("button", "cb-btn cb-btn--sm", entry.pinned ? "Unpin" : "Pin");
    pin.type = "button";
    pin.setAttribute("aria-pressed", String(entry.pinned === true));
    pin.addEventListener("click", () => {
      void setHistoryPinned(entry.id, !entry.pinned).catch(() => undefined).then(load);
    }, { signal });
    const remove = element("button", "cb-btn cb-btn--sm", "Remove");
    remove.type = "button";
    remove.addEventListener("click", () => {
      void removeHistory(entry.id).catch(() => undefined).then(load);
    }, { signal });
    ops.append(pin, remove);
    item.append(main, ops);
    return item;
  };

  const rowOf = (entry: HistoryEntry) => {
    let item = rows.get(entry);
    if (!item) rows.set(entry, (item = row(entry)));
    return item;
  };

  const render = () => {
    const needle = historyNeedle(search.value);
    if (needle === shownNeedle) return;
    shownNeedle = needle;
    empty.hidden = loaded.length > 0;
    list.replaceChildren(...matching(needle).map(rowOf));
  };

  async function load(): Promise<void> {
    loaded = await listHistory();
    matching = historySearch(loaded);
    rows = new Map();
    shownNeedle = undefined;
    render();
  }

  search.addEventListener("input", render, { signal });
  clear.addEventListener("click", () => {
    void clearUnpinnedHistory().catch(() => undefined).then(load);
  }, { signal });
  void load();
  return { refresh: load, dispose: () => listening.abort() };
}
