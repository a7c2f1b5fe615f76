// The Settings tab: theme, launch languages, the account panel, facts about the engine on
// this machine with the removal of the pack, help links and the version line.

import { appVersion, engineDiskUsage, engineStatus, engineUninstall, openExternal } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { errorMessage } from "../ui/errors";
import { loadPrefs, loadTheme, savePrefs, type Theme } from "../ui/prefs";
import { applyTheme, fillLanguageOptions } from "../ui/prefs.view";
import {
  BUILD_ID,
  engineFacts,
  formatDiskSize,
  osName,
  removeButtonText,
  versionLine,
  type DiskUsageAnswer,
  type EngineStatusFacts,
} from "./settings-logic";
import { byId } from "../ui/dom.view";

export interface SettingsView {
  refresh(): Promise<void>;
  dispose(): void;
}

export interface SettingsOptions {
  onUninstalled(): void;
  onSynced?(): void;
  /** Mounts the account and sync panel; absent where the page has none. */
  mountAccount?(container: HTMLElement, onSynced: () => void): { refresh(): void | Promise<void>; dispose(): void };
  doc?: Document;
}

export function getAppVersion(): Promise<string> {
  return appVersion(invoke) as Promise<string>;
}

export function createSettingsView(options: SettingsOptions): SettingsView {
  const doc = options.doc ?? document;
  const theme = byId<HTMLSelectElement>(doc, "set-theme");
  const from = byId<HTMLSelectElement>(doc, "set-from");
  const to = byId<HTMLSelectElement>(doc, "set-to");
  const facts = byId<HTMLElement>(doc, "set-engine");
  const remove = byId<HTMLButtonElement>(doc, "set-remove");
  const confirm = byId<HTMLElement>(doc, "set-confirm");
  const yes = byId<HTMLButtonElement>(doc, "set-remove-yes");
  const keep = byId<HTMLButtonElement>(doc, "set-remove-no");
  const error = byId<HTMLElement>(doc, "set-error");
  const helpError = byId<HTMLElement>(doc, "set-help-error");
  const version = byId<HTMLElement>(doc, "set-version");
  const platform = doc.defaultView?.navigator.platform ?? "";
  const listening = new AbortController();
  const { signal } = listening;

  theme.value = loadTheme();
  theme.addEventListener("change", () => applyTheme(theme.value as Theme, doc.documentElement), { signal });

  const account = options.mountAccount?.(byId(doc, "set-account"), () => options.onSynced?.());

  fillLanguageOptions(from, true);
  fillLanguageOptions(to, false);
  // Read again on every showing: the Translate tab may have moved the target since.
  const showLanguages = () => {
    const prefs = loadPrefs();
    from.value = prefs.defaultSource;
    to.value = prefs.defaultTarget;
  };
  showLanguages();
  const storeLanguages = () => savePrefs({ ...loadPrefs(), defaultSource: from.value, defaultTarget: to.value });
  from.addEventListener("change", storeLanguages, { signal });
  to.addEventListener("change", storeLanguages, { signal });


  const os = osName(platform);
  version.textContent = versionLine(undefined, os, BUILD_ID);
  getAppVersion().then(
    (answer) => {
      version.textContent = versionLine(typeof answer === "string" ? answer : undefined, os, BUILD_ID);
    },
    () => undefined,
  );

  const showError = (text: string) => {
    error.textContent = text;
    error.hidden = text === "";
  };

  for (const link of Array.from(doc.querySelectorAll<HTMLButtonElement>("#view-settings .set-help__link"))) {
    link.addEventListener("click", () => {
      helpError.hidden = true;
      openExternal(invoke, link.dataset.url ?? "").catch((failure: unknown) => {
        helpError.textContent = `Could not open ${link.dataset.url ?? "the link"}: ${errorMessage(failure)}`;
        helpError.hidden = false;
      });
    }, { signal });
  }

  const fact = (term: string, value: string, why?: string) => {
    const dt = doc.createElement("dt");
    dt.textContent = term;
    const dd = doc.createElement("dd");
    dd.textContent = value;
    if (why) {
      const hint = doc.createElement("span");
      hint.className = "set-facts__why";
      hint.textContent = why;
      dd.append(doc.createElement("br"), hint);
    }
    facts.append(dt, dd);
  };

  async function refresh(): Promise<void> {
    void account?.refresh();
    showLanguages();
    facts.replaceChildren();
    showError("");
    confirm.hidden = true;
    let status: EngineStatusFacts;
    try {
      status = ((await engineStatus(invoke)) as EngineStatusFacts | null) ?? {};
    } catch (failure) {
      fact("Engine", `could not be read (${errorMessage(failure)})`);
      return;
    }
    let usage: DiskUsageAnswer | undefined;
    try {
      usage = (await engineDiskUsage(invoke)) as DiskUsageAnswer;
    } catch {
      usage = undefined;
    }
    for (const item of engineFacts(status, usage, platform)) fact(item.term, item.value, item.why);
    if (usage) {
      const text = removeButtonText(usage);
      remove.hidden = text === null;
      remove.textContent = text ?? "Remove";
    }
  }

  remove.addEventListener("click", () => {
    confirm.hidden = false;
    remove.hidden = true;
  }, { signal });
  keep.addEventListener("click", () => {
    confirm.hidden = true;
    remove.hidden = false;
  }, { signal });
  yes.addEventListener("click", () => {
    void (async () => {
      showError("");
      let freed: number;
      try {
        freed = Number(await engineUninstall(invoke));
      } catch (failure) {
        confirm.hidden = true;
        remove.hidden = false;
        showError(`Could not remove everything: ${errorMessage(failure)}`);
        return;
      }
      await refresh();
      showError(`Removed — ${formatDiskSize(freed)} freed. Parlowen is back to its first-run screen.`);
      options.onUninstalled();
    })();
  }, { signal });

  void refresh();
  return {
    refresh,
    dispose() {
      listening.abort();
      account?.dispose();
    },
  };
}
