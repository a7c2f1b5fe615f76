// The page side of the main window's stores: the theme on the document and the language lists.

import { LANGUAGES } from "../pipeline/index";
import { languageOptionText, saveTheme, type Theme } from "./prefs";

/** "system" leaves the choice to the platform's colour-scheme preference. */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  if (theme === "light" || theme === "dark") root.setAttribute("data-theme", theme);
  else root.removeAttribute("data-theme");
  saveTheme(theme);
}

// Built once per document and cloned for each select: many selects list every language, and
// cloning is one native call where building makes each option and its text one by one.
const languageOptionSets = new WeakMap<Document, DocumentFragment>();

function languageOptions(doc: Document): DocumentFragment {
  let options = languageOptionSets.get(doc);
  if (!options) {
    options = doc.createDocumentFragment();
    for (const language of LANGUAGES) options.append(languageOption(doc, language.flores, languageOptionText(language.nameEn, language.nameNative)));
    languageOptionSets.set(doc, options);
  }
  return options;
}

function languageOption(doc: Document, value: string, text: string): HTMLOptionElement {
  const element = doc.createElement("option");
  element.value = value;
  element.textContent = text;
  return element;
}

/** Refills a language select in table order, with automatic detection first when allowed. */
export function fillLanguageOptions(select: HTMLSelectElement, allowAuto: boolean, autoLabel = "Detect language"): void {
  const doc = select.ownerDocument;
  const options = languageOptions(doc).cloneNode(true);
  if (allowAuto) select.replaceChildren(languageOption(doc, "auto", autoLabel), options);
  else select.replaceChildren(options);
}
