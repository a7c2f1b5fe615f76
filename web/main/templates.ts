// Markup of the main window. Templates carry structure and the page's own fixed texts only:
// anything that comes from outside (file names, engine output, host messages) is set later
// through textContent or attributes, never written into these strings.

import { GLOSSARY_VIEW, HISTORY_VIEW, SETTINGS_VIEW } from "../settings/account-templates";
import { BATCH_VIEW, DOCUMENTS_VIEW, PDF_VIEW, PICTURES_VIEW } from "../documents/template";
import { SUBTITLES_VIEW } from "../media/subtitles/template";
import { DUB_VIEW } from "../media/dub/template";
import { TABS, tabShortcutLabel } from "./shell-logic";

export const ON_DEVICE_TITLE = "Every translation runs on this device — nothing you translate is sent anywhere.";

const INSTALL = `
<section id="install" aria-labelledby="install-title">
  <h2 id="install-title" class="install-title"></h2>
  <p id="install-pitch" class="install-pitch"></p>
  <button id="install-btn" type="button" class="cb-btn cb-btn--primary"></button>
  <button id="install-cancel" type="button" class="cb-btn" hidden></button>
  <div id="progress-wrap" class="progress-wrap">
    <div class="progress-track"><div id="progress-bar"></div></div>
    <p id="progress-label"></p>
  </div>
  <p id="install-error" class="hint" role="alert"></p>
</section>`;

const TRANSLATE_VIEW = `
  <div class="lang-row">
    <select id="from" aria-label="Translate from"></select>
    <button id="swap" type="button" class="cb-btn" title="Swap languages" aria-label="Swap languages">⇄</button>
    <select id="to" aria-label="Translate to"></select>
    <select id="topic" aria-label="Topic dictionary" title="Add an expert dictionary for a subject. It downloads once from Wikidata (free), stays on this device, and suggests terms found in your text." hidden></select>
  </div>
  <p id="topic-ask" class="hint" aria-live="polite"></p>
  <div class="panes">
    <div class="pane pane--input">
      <div class="pane__field"><textarea id="input" class="cb-field" aria-label="Text to translate" placeholder="Type or paste text — Ctrl+Shift+T translates the clipboard from anywhere" spellcheck="false"></textarea></div>
      <button id="mic" type="button" class="cb-btn"></button>
      <p id="stt-status" aria-live="polite"></p>
      <div id="stt-install"></div>
    </div>
    <div class="pane pane--result" id="result-pane">
      <div class="pane__sheen" aria-hidden="true"></div>
      <div id="run-status" hidden></div>
      <div class="pane__field pane__field--result"><div id="result" class="placeholder" role="textbox" contenteditable="true" aria-label="Translation" aria-live="polite" spellcheck="false">Translation appears here</div></div>
      <div id="live-terms" class="lt-panel"></div>
      <button id="speak" type="button" class="cb-btn" aria-label="Speak this translation aloud" title="Speak (system voice)">🔊</button>
    </div>
  </div>
  <div id="warnings" role="status" aria-live="polite"></div>
  <div id="topic-chips" class="hint"></div>
  <div id="error" role="alert"></div>
  <div class="action-row">
    <button id="translate" type="button" class="cb-btn cb-btn--primary">Translate</button>
    <button id="stop" type="button" class="cb-btn" title="Keep the finished sentences; do not start the next" hidden>Stop</button>
    <span class="hint">Ctrl+Enter</span>
    <button id="ocr-btn" type="button" class="cb-btn" title="Translate text on your screen (Ctrl+Shift+S)" hidden>⛶ Scan screen</button>
    <span id="chip"><span class="chip-dot" aria-hidden="true"></span><span id="chip-text"></span></span>
    <span id="ocr-note">from screenshot</span>
  </div>`;

const VIEW_BODIES: Partial<Record<string, string>> = {
  translate: TRANSLATE_VIEW,
  glossary: GLOSSARY_VIEW,
  history: HISTORY_VIEW,
  settings: SETTINGS_VIEW,
  docs: DOCUMENTS_VIEW,
  pics: PICTURES_VIEW,
  pdf: PDF_VIEW,
  batch: BATCH_VIEW,
  subs: SUBTITLES_VIEW,
  dub: DUB_VIEW,
};

function tabButton(name: string, label: string, index: number): string {
  const first = index === 0;
  const shortcut = tabShortcutLabel(index) ?? "";
  return `<button id="tab-${name}" type="button" role="tab" aria-controls="view-${name}" aria-selected="${first}" title="${label} (${shortcut})" aria-keyshortcuts="${shortcut.replace("Ctrl", "Control")}"${first ? ' class="active"' : ""}>${label}</button>`;
}

function panel(name: string, index: number): string {
  const body = VIEW_BODIES[name] ?? "";
  return `<section id="view-${name}" class="view" role="tabpanel" aria-labelledby="tab-${name}"${index === 0 ? "" : " hidden"}>${body}</section>`;
}

export const MAIN_TEMPLATE = `${INSTALL}
<div id="main-ui">
  <header class="app-bar">
    <span class="app-brand"><span class="app-mark" aria-hidden="true"></span><span class="app-name">Parlowen</span></span>
    <span class="app-privacy" title="${ON_DEVICE_TITLE}"><span class="app-privacy__dot" aria-hidden="true"></span>On device</span>
    <button id="cmdk-open" type="button" class="app-kbd" aria-label="Open commands">Commands <kbd>Ctrl K</kbd></button>
  </header>
  <nav class="view-tabs" role="tablist" aria-label="Views">${TABS.map((t, i) => tabButton(t.name, t.label, i)).join("")}</nav>
  ${TABS.map((t, i) => panel(t.name, i)).join("\n  ")}
</div>`;

export const PALETTE_TEMPLATE = `
<div id="cmdk" class="cmdk" role="dialog" aria-modal="true" aria-label="Commands" hidden>
  <div class="cmdk__panel">
    <input id="cmdk-input" class="cmdk__input" type="text" role="combobox" aria-expanded="true" aria-controls="cmdk-list" aria-autocomplete="list" placeholder="Type a command…" aria-label="Type a command" autocomplete="off" spellcheck="false" />
    <div id="cmdk-list" class="cmdk__list" role="listbox" aria-label="Commands"></div>
  </div>
</div>`;
