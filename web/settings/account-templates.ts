// Markup of the History, Glossary and Settings tabs: structure and fixed texts only. Entries,
// terms, file names and user names are set later as text.

import { HELP_LINKS, PRIVACY_NOTE, helpUrl } from "./settings-logic";

export const HISTORY_VIEW = `
  <div class="hist-bar">
    <input id="hist-search" class="hist-search cb-field" type="search" placeholder="Search source and translation text…" aria-label="Search history" />
    <button id="hist-clear" type="button" class="cb-btn" title="Remove every unpinned entry">Clear unpinned</button>
  </div>
  <p id="hist-empty" class="hint">Nothing yet — translations you run land here automatically. Pinned entries stay through Clear.</p>
  <ul id="hist-list" class="hist-list" aria-label="Past translations"></ul>`;

export const GLOSSARY_VIEW = `
  <form id="gls-form" class="gls-form">
    <div class="gls-form-row">
      <input id="gls-term" class="cb-field" type="text" aria-label="Term" placeholder="Term as it appears in the source" autocomplete="off" spellcheck="false" />
      <input id="gls-translation" class="cb-field" type="text" aria-label="Translation" placeholder="Always translate it as…" autocomplete="off" spellcheck="false" />
    </div>
    <div class="gls-form-row">
      <select id="gls-src" aria-label="Only when translating from"></select>
      <span class="gls-arrow" aria-hidden="true">→</span>
      <select id="gls-tgt" aria-label="Only when translating into"></select>
      <label class="gls-case"><input id="gls-case-box" type="checkbox" /> Match case exactly</label>
      <button id="gls-add" type="submit" class="cb-btn cb-btn--primary">Add term</button>
    </div>
  </form>
  <div class="gls-tools">
    <button id="gls-import" type="button" class="cb-btn">Import CSV</button>
    <button id="gls-export" type="button" class="cb-btn">Export CSV</button>
    <span id="gls-status" class="hint" role="status"></span>
  </div>
  <input id="gls-file" type="file" accept=".csv,text/csv" hidden />
  <p id="gls-error" class="hint" role="alert" hidden></p>
  <p id="gls-empty" class="hint">A glossary entry is not a suggestion — matched terms are forced into every translation.</p>
  <ul id="gls-list" class="gls-list" aria-label="Glossary entries"></ul>`;

const helpRows = HELP_LINKS.map(
  (link) =>
    `<li><button type="button" class="set-help__link" data-url="${helpUrl(link.path)}">${link.label}</button><span class="hint">${link.note}</span></li>`,
).join("");

export const SETTINGS_VIEW = `
  <div class="set-grid">
    <section>
      <h3 class="set-h">Appearance</h3>
      <label class="set-row">Theme
        <select id="set-theme" aria-label="Theme">
          <option value="system">Follow the system</option>
          <option value="light">Light</option>
          <option value="dark">Dark</option>
        </select>
      </label>
    </section>
    <section>
      <h3 class="set-h">Languages at launch</h3>
      <label class="set-row">Translate from <select id="set-from" aria-label="Default source language"></select></label>
      <label class="set-row">Translate to <select id="set-to" aria-label="Default target language"></select></label>
      <p class="hint">Applied the next time Parlowen opens. The pickers on the Translate tab still change any single run.</p>
    </section>
    <section>
      <h3 class="set-h">Account &amp; sync</h3>
      <div id="set-account"></div>
    </section>
    <section>
      <h3 class="set-h">On this machine</h3>
      <dl id="set-engine" class="set-facts"></dl>
      <p class="hint">${PRIVACY_NOTE}</p>
      <button id="set-remove" type="button" class="cb-btn" hidden>Remove language pack and engine</button>
      <div id="set-confirm" hidden>
        <p>Really remove? Translation stops working until the pack is downloaded again — nothing is ever sent to a server instead.</p>
        <button id="set-remove-yes" type="button" class="cb-btn">Yes, remove</button>
        <button id="set-remove-no" type="button" class="cb-btn">Keep</button>
      </div>
      <p id="set-error" role="alert" hidden></p>
    </section>
    <section>
      <h3 class="set-h">Help</h3>
      <ul class="set-help">${helpRows}</ul>
      <p id="set-help-error" role="alert" hidden></p>
      <p id="set-version" class="hint"></p>
    </section>
  </div>`;
