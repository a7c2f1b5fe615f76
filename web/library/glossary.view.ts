// The Glossary tab: add, list and remove terms, import and export "glossary.csv". Terms,
// translations and file names come from the user or from files, so they are set as text only.

import { errorMessage } from "../ui/errors";
import {
  GLOSSARY_TERM_MAX_LENGTH,
  LANGUAGES,
  glossaryTermFits,
  glossaryTermProblem,
  listGlossary,
  putGlossaryEntry,
  removeGlossaryEntry,
  type GlossaryEntry,
} from "../pipeline";
import {
  GLOSSARY_CSV_NAME,
  GLOSSARY_CSV_TYPE,
  describePairScope,
  glossaryFromCsv,
  glossaryToCsv,
} from "./glossary-csv";
import { byId } from "../ui/dom.view";
import { downloadBlob } from "../ui/drop-zone.view";

export interface GlossaryView {
  refresh(): Promise<void>;
  dispose(): void;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function mountGlossaryView(doc: Document = document): GlossaryView {
  const form = byId<HTMLFormElement>(doc, "gls-form");
  const term = byId<HTMLInputElement>(doc, "gls-term");
  const translation = byId<HTMLInputElement>(doc, "gls-translation");
  const src = byId<HTMLSelectElement>(doc, "gls-src");
  const tgt = byId<HTMLSelectElement>(doc, "gls-tgt");
  const caseBox = byId<HTMLInputElement>(doc, "gls-case-box");
  const importButton = byId<HTMLButtonElement>(doc, "gls-import");
  const exportButton = byId<HTMLButtonElement>(doc, "gls-export");
  const status = byId<HTMLElement>(doc, "gls-status");
  const file = byId<HTMLInputElement>(doc, "gls-file");
  const error = byId<HTMLElement>(doc, "gls-error");
  const empty = byId<HTMLElement>(doc, "gls-empty");
  const list = byId<HTMLElement>(doc, "gls-list");
  const listening = new AbortController();
  const { signal } = listening;

  const showError = (text: string) => {
    error.textContent = text;
    error.hidden = text === "";
  };
  const showStatus = (text: string) => {
    status.textContent = text;
  };

  for (const select of [src, tgt]) {
    const any = doc.createElement("option");
    any.value = "";
    any.textContent = "Any language";
    const options = [any];
    for (const language of LANGUAGES) {
      const option = doc.createElement("option");
      option.value = language.flores;
      option.textContent = language.nameEn;
      options.push(option);
    }
    select.replaceChildren(...options);
  }

  const span = (className: string, text: string) => {
    const node = doc.createElement("span");
    node.className = className;
    node.textContent = text;
    return node;
  };

  const row = (entry: GlossaryEntry) => {
    const item = doc.createElement("li");
    item.className = "gls-row";
    const scope = describePairScope(entry.pair) + (entry.caseSensitive ? " · exact case" : "");
    const remove = doc.createElement("button");
    remove.type = "button";
    remove.className = "cb-btn cb-btn--sm";
    remove.textContent = "Remove";
    remove.setAttribute("aria-label", `Remove "${entry.term}"`);
    remove.addEventListener("click", () => void removeEntry(entry), { signal });
    item.append(
      span("gls-row__term", entry.term),
      span("gls-row__arrow", "→"),
      span("gls-row__tr", entry.translation),
      span("gls-row__scope", scope),
      remove,
    );
    return item;
  };

  async function load(): Promise<void> {
    let entries: GlossaryEntry[];
    list.dataset.loading = "true";
    try {
      entries = await listGlossary();
    } catch (failure) {
      showError(`Could not read the glossary: ${errorMessage(failure)}`);
      list.dataset.loading = "false";
      return;
    }
    const compare = (a: string, b: string) => a.localeCompare(b);
    entries.sort((a, b) => compare(a.term, b.term) || compare(a.pair ?? "", b.pair ?? ""));
    empty.hidden = entries.length > 0;
    exportButton.disabled = entries.length === 0;
    list.replaceChildren(...entries.map(row));
    list.dataset.loading = "false";
  }

  async function removeEntry(entry: GlossaryEntry): Promise<void> {
    showError("");
    try {
      // The project is part of the key: without it an entry of a project would never match.
      const removed = await removeGlossaryEntry(entry.term, entry.pair, entry.project);
      showStatus(removed ? `Removed "${entry.term}".` : "");
      if (!removed) showError(`Could not remove "${entry.term}": it is no longer in the glossary`);
    } catch (failure) {
      showError(`Could not remove "${entry.term}": ${errorMessage(failure)}`);
    }
    await load();
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    void (async () => {
      showError("");
      showStatus("");
      const termText = term.value.trim();
      const translationText = translation.value.trim();
      if (!termText || !translationText) {
        showError("A glossary entry needs both the term and its translation.");
        return;
      }
      const tooLong = glossaryTermProblem(termText);
      if (tooLong) {
        showError(tooLong);
        return;
      }
      if ((src.value === "") !== (tgt.value === "")) {
        showError('Pick both languages to scope this term to one pair, or leave both on "Any language".');
        return;
      }
      const entry: GlossaryEntry = { term: termText, translation: translationText };
      if (src.value && tgt.value) entry.pair = `${src.value}>${tgt.value}`;
      if (caseBox.checked) entry.caseSensitive = true;
      try {
        await putGlossaryEntry(entry);
      } catch (failure) {
        showError(`Could not save the term: ${errorMessage(failure)}`);
        await load();
        return;
      }
      showStatus(`"${termText}" will now always translate as "${translationText}" (${describePairScope(entry.pair)}).`);
      term.value = "";
      translation.value = "";
      caseBox.checked = false;
      term.focus();
      await load();
    })();
  }, { signal });

  importButton.addEventListener("click", () => file.click(), { signal });
  file.addEventListener("change", () => {
    const chosen = file.files?.[0];
    file.value = "";
    if (!chosen) return;
    void (async () => {
      showError("");
      showStatus("");
      let parsed: GlossaryEntry[];
      try {
        parsed = glossaryFromCsv(await chosen.text());
      } catch (failure) {
        showError(`Could not read ${chosen.name}: ${errorMessage(failure)}`);
        return;
      }
      const rows = parsed.filter((entry) => glossaryTermFits(entry.term));
      const skipped = parsed.length - rows.length;
      const skippedNote = skipped
        ? ` Skipped ${plural(skipped, "row")} whose term is longer than ${GLOSSARY_TERM_MAX_LENGTH} characters.`
        : "";
      if (rows.length === 0 && skipped > 0) {
        showError(`Nothing imported from ${chosen.name}:${skippedNote}`);
        return;
      }
      if (rows.length === 0) {
        showError(`No glossary rows in ${chosen.name} — expected "term,translation[,pair,caseSensitive]" lines, the same format Export CSV writes.`);
        return;
      }
      let stored = 0;
      try {
        for (const entry of rows) {
          await putGlossaryEntry(entry);
          stored++;
        }
        showStatus(`Imported ${plural(stored, "term")} from ${chosen.name}.${skippedNote}`);
      } catch (failure) {
        showError(`Import stopped after ${stored} of ${rows.length} terms: ${errorMessage(failure)}`);
      }
      await load();
    })();
  }, { signal });

  exportButton.addEventListener("click", () => {
    void (async () => {
      showError("");
      let entries: GlossaryEntry[];
      try {
        entries = await listGlossary();
      } catch (failure) {
        showError(`Could not read the glossary: ${errorMessage(failure)}`);
        return;
      }
      if (entries.length === 0) {
        showStatus("Nothing to export yet.");
        return;
      }
      downloadBlob(doc, new Blob([glossaryToCsv(entries)], { type: GLOSSARY_CSV_TYPE }), GLOSSARY_CSV_NAME);
      showStatus(`Exported ${plural(entries.length, "term")}.`);
    })();
  }, { signal });

  void load();
  return { refresh: load, dispose: () => listening.abort() };
}
