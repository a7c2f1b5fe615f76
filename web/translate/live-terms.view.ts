// The live term editor's panel and the clickable finished sentences of a run. The panel is
// rebuilt from the editor's state on every change; the inputs start empty each time.

import type { GlossaryEntry, SentenceResult } from "../pipeline/index";
import { LiveTermState, liveTermNotes, type PanelMessage, type Retro } from "./live-terms";

export interface LiveTermEditorOptions {
  panel: HTMLElement;
  total?: number;
  rtl?: () => boolean;
  onRetro?: (count: number) => void;
  onSaveEverywhere?: (term: string, translation: string) => unknown;
  onRetranslateAll?: (term: string, translation: string) => unknown;
}

export interface LiveTermEditor {
  liveGlossary(): readonly GlossaryEntry[];
  observe(result: SentenceResult): void;
  renderDone(index: number, text: string): HTMLElement;
  readonly rows: readonly (SentenceResult | undefined)[];
  close(): void;
  /** Removes the listeners of the panel and of every sentence it drew. */
  dispose(): void;
}

/** Runs a callback that may throw or return a promise; resolves whether it worked. */
async function succeeded(call: () => unknown): Promise<boolean> {
  try {
    await call();
    return true;
  } catch {
    return false;
  }
}

export function createLiveTermEditor(base: readonly GlossaryEntry[], options: LiveTermEditorOptions): LiveTermEditor {
  const { panel } = options;
  const doc = panel.ownerDocument;
  const state = new LiveTermState(base, options.total ?? 0);
  let open: number | undefined;
  let message: { note: string | null; retro: Retro | null } = { note: null, retro: null };
  const listening = new AbortController();
  const { signal } = listening;

  const button = (text: string, className: string, title?: string) => {
    const made = doc.createElement("button");
    made.type = "button";
    made.className = className;
    made.textContent = text;
    if (title) made.title = title;
    return made;
  };

  const field = (placeholder: string, label: string) => {
    const input = doc.createElement("input");
    input.type = "text";
    input.className = "cb-field";
    input.placeholder = placeholder;
    input.setAttribute("aria-label", label);
    return input;
  };

  const show = (patch: PanelMessage) => showPanel(open, patch);

  function buildForm(): HTMLElement {
    const form = doc.createElement("div");
    form.className = "lt-form";
    const term = field("Term in the source text", "Term in the source language");
    const translation = field("Translate it as…", "Preferred translation for the term");
    if (options.rtl?.()) translation.dir = "rtl";
    const fromHere = button(
      "From here on",
      "cb-btn cb-btn--primary cb-btn--sm",
      "Use this wording for every sentence still to be translated — keeps the ones already done (no re-run)",
    );
    const buttons = [fromHere];
    form.append(term, translation, fromHere);
    const save = options.onSaveEverywhere;
    if (save) {
      const everywhere = button(
        "Everywhere",
        "cb-btn cb-btn--sm",
        "Use this wording from here on AND save it to your glossary for every future translation of this language pair",
      );
      buttons.push(everywhere);
      form.append(everywhere);
      everywhere.addEventListener("click", () => {
        const t = term.value.trim();
        const tr = translation.value.trim();
        if (!state.setLiveTerm(t, tr)) return;
        const count = state.finishedContaining(t);
        const retro = count > 0 ? { term: t, translation: tr, count } : null;
        term.value = "";
        translation.value = "";
        sync();
        void succeeded(() => save(t, tr)).then((ok) =>
          show({ note: ok ? liveTermNotes.saved(tr) : liveTermNotes.saveFailed(tr), retro }),
        );
      }, { signal });
    }
    const sync = () => {
      const ready = term.value.trim() !== "" && translation.value.trim() !== "";
      for (const b of buttons) b.disabled = !ready;
    };
    term.addEventListener("input", sync, { signal });
    translation.addEventListener("input", sync, { signal });
    fromHere.addEventListener("click", () => {
      const shown = state.setLiveTerm(term.value, translation.value);
      if (!shown) return;
      term.value = "";
      translation.value = "";
      show(shown);
    }, { signal });
    sync();
    return form;
  }

  function buildRetro(retro: Retro): HTMLElement {
    const row = doc.createElement("div");
    row.className = "lt-retro";
    const text = doc.createElement("span");
    text.className = "cb-note";
    text.textContent = liveTermNotes.retro(retro);
    row.append(text);
    const fix = button(
      "Fix the ones above",
      "cb-btn cb-btn--sm",
      "Replace the word in the sentences already translated — a literal swap, not a re-translation",
    );
    fix.addEventListener("click", () => {
      const n = state.fixFinished(retro.term, retro.translation);
      if (n > 0) options.onRetro?.(n);
      show({ note: n > 0 ? liveTermNotes.swapped(n) : liveTermNotes.nothingToSwap, retro: null });
    }, { signal });
    row.append(fix);
    const rerun = options.onRetranslateAll;
    if (rerun) {
      const again = button(
        "Re-translate the text",
        "cb-btn cb-btn--sm",
        "Translate the whole text again with this term forced — slower, but the grammar around the word is corrected too",
      );
      again.addEventListener("click", () => {
        show({ note: liveTermNotes.retranslating(retro.translation), retro: null });
        void succeeded(() => rerun(retro.term, retro.translation)).then((ok) => {
          if (!ok) show({ note: liveTermNotes.retranslateFailed, retro });
        });
      }, { signal });
      row.append(again);
    }
    const leave = button("Leave them", "cb-btn cb-btn--sm", "Leave the finished sentences as they are");
    leave.addEventListener("click", () => show({ retro: null }), { signal });
    row.append(leave);
    return row;
  }

  function showPanel(index: number | undefined, patch: PanelMessage): void {
    message = {
      note: patch.note !== undefined ? patch.note : message.note,
      retro: patch.retro !== undefined ? patch.retro : message.retro,
    };
    open = index;
    panel.replaceChildren();
    if (index === undefined || !state.rows[index]) {
      panel.hidden = true;
      return;
    }
    panel.hidden = false;
    const head = doc.createElement("div");
    head.className = "lt-head";
    const title = doc.createElement("span");
    title.textContent = "Change a term";
    const close = button("Close", "cb-btn cb-btn--sm");
    close.addEventListener("click", () => showPanel(undefined, {}), { signal });
    head.append(title, close);
    panel.append(head, buildForm());
    if (message.note) {
      const note = doc.createElement("p");
      note.className = "cb-note";
      note.setAttribute("role", "status");
      note.setAttribute("aria-live", "polite");
      note.textContent = message.note;
      panel.append(note);
    }
    if (message.retro) panel.append(buildRetro(message.retro));
  }

  panel.replaceChildren();
  panel.hidden = true;

  return {
    liveGlossary: () => state.liveGlossary(),
    observe: (result) => state.observe(result),
    renderDone(index, text) {
      const span = doc.createElement("span");
      span.className = "lt-sentence";
      span.setAttribute("role", "button");
      span.tabIndex = 0;
      span.title = "Click to change a term in this sentence";
      span.textContent = text;
      const toggle = () => {
        if (open === index) showPanel(undefined, {});
        else showPanel(index, { note: null, retro: null });
      };
      span.addEventListener("click", toggle, { signal });
      span.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        toggle();
      }, { signal });
      return span;
    },
    get rows() {
      return state.rows;
    },
    close: () => showPanel(undefined, {}),
    dispose: () => listening.abort(),
  };
}
