// The popup's panel: translates each text the host sends into the chosen target, copies the
// result, hands the text to the main window, or puts the popup away.

import { quickExpand, quickHide } from "../bridge/commands";
import { onQuickText } from "../bridge/events";
import type { EngineAdapter, GlossaryEntry, TmStore, TranslateOptions, TranslateResult } from "../pipeline/index";
import { COPY_NOTICE_MS, QUICK_HINT, QUICK_TARGET_KEY, pickQuickTarget, quickFailureText } from "./quick-logic";
import { byId } from "../ui/dom.view";

export interface QuickPageDeps {
  doc: Document;
  languages: readonly { flores: string; nameEn: string }[];
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, handler: (payload: unknown) => void) => () => void;
  translate: (text: string, options: TranslateOptions) => Promise<TranslateResult>;
  engine: EngineAdapter;
  glossaryForPair: (source: string, target: string) => Promise<readonly GlossaryEntry[]>;
  tm: () => TmStore;
  storage: () => Storage | undefined;
  writeClipboard: (text: string) => Promise<void>;
}

const PANEL = `
  <div class="quick-bar" data-parlowen-drag-region>
    <select id="quick-to" aria-label="Translate into"></select>
    <button id="quick-expand" type="button" title="Open in the main window">Open</button>
    <button id="quick-close" type="button" aria-label="Close" title="Close (Esc)">✕</button>
  </div>
  <div id="quick-src" class="quick-src"></div>
  <div id="quick-out" class="quick-out"></div>
  <div class="quick-foot">
    <button id="quick-copy" type="button" disabled>Copy</button>
    <span id="quick-status"></span>
  </div>`;

function readStored(storage: () => Storage | undefined): string | null {
  try {
    return storage()?.getItem(QUICK_TARGET_KEY) ?? null;
  } catch {
    return null;
  }
}

/** Returns the function that removes the panel's listeners and its host subscription. */
export function startQuickPage(deps: QuickPageDeps): () => void {
  const { doc } = deps;
  const root = byId(doc, "quick");
  root.innerHTML = PANEL;
  const picker = byId<HTMLSelectElement>(doc, "quick-to");
  const source = byId<HTMLElement>(doc, "quick-src");
  const out = byId<HTMLElement>(doc, "quick-out");
  const copy = byId<HTMLButtonElement>(doc, "quick-copy");
  const status = byId<HTMLElement>(doc, "quick-status");

  for (const language of deps.languages) {
    const option = doc.createElement("option");
    option.value = language.flores;
    option.textContent = language.nameEn;
    picker.append(option);
  }
  picker.value = pickQuickTarget(readStored(deps.storage), deps.languages);
  out.textContent = QUICK_HINT;

  let lastSource = "";
  let lastResult = "";
  let current: AbortController | undefined;
  let copyNotice: ReturnType<typeof setTimeout> | undefined;

  async function translateQuick(text: string): Promise<void> {
    const trimmed = text.trim();
    if (!trimmed) return;
    lastSource = trimmed;
    source.textContent = trimmed;
    current?.abort();
    const controller = new AbortController();
    current = controller;
    out.textContent = "";
    out.classList.add("is-working");
    status.textContent = "Translating…";
    copy.disabled = true;
    const target = picker.value;
    try {
      const glossary = await deps.glossaryForPair("auto", target);
      if (controller.signal.aborted) return;
      const result = await deps.translate(trimmed, {
        source: "auto",
        target,
        tier: "best",
        engine: deps.engine,
        signal: controller.signal,
        tm: deps.tm(),
        glossary,
      });
      if (controller.signal.aborted) return;
      lastResult = result.text;
      out.textContent = result.text;
      out.classList.remove("is-working");
      status.textContent = "";
      copy.disabled = false;
    } catch (error) {
      if (controller.signal.aborted) return;
      out.classList.remove("is-working");
      out.textContent = quickFailureText(error);
      status.textContent = "";
    }
  }

  const unlisten = onQuickText(deps.listen, (payload) => void translateQuick(typeof payload === "string" ? payload : ""));
  const listening = new AbortController();
  const { signal } = listening;

  picker.addEventListener("change", () => {
    try {
      deps.storage()?.setItem(QUICK_TARGET_KEY, picker.value);
    } catch {
      // an unsaved choice still applies to this page
    }
    if (lastSource) void translateQuick(lastSource);
  }, { signal });
  byId<HTMLButtonElement>(doc, "quick-close").addEventListener("click", () => void quickHide(deps.invoke).catch(() => {}), { signal });
  byId<HTMLButtonElement>(doc, "quick-expand").addEventListener(
    "click",
    () => void quickExpand(deps.invoke, lastSource).catch(() => {}),
    { signal },
  );
  doc.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    void quickHide(deps.invoke).catch(() => {});
  }, { signal });
  copy.addEventListener("click", () => {
    if (!lastResult) return;
    deps.writeClipboard(lastResult).then(
      () => {
        status.textContent = "Copied.";
        clearTimeout(copyNotice);
        copyNotice = setTimeout(() => {
          if (status.textContent === "Copied.") status.textContent = "";
        }, COPY_NOTICE_MS);
      },
      () => {
        status.textContent = "Could not copy.";
      },
    );
  }, { signal });
  return () => {
    listening.abort();
    unlisten();
  };
}
