// The main window's shell: which tab is shown, lazy creation of each tab, the tab
// shortcuts and the command palette.

import type { TabHandle } from "../ui/tabs.view";
import { createCommandPalette, type CommandPalette } from "./palette.view";
import { TABS, paletteCommands, tabIndexForKey, type PaletteCommand } from "./shell-logic";

type MadeTab = TabHandle | null | undefined | void;

/** Makes a tab on its first showing; a tab whose code loads on demand gives a promise. */
export type TabInit = () => MadeTab | Promise<MadeTab>;

// Showing these again reloads their content; the others keep what they show.
const REFRESHED = new Set(["settings", "glossary", "history"]);

export interface Shell {
  showTab(name: string): void;
  openFileInTab(name: string, file: File): void;
  readonly palette: CommandPalette;
  /** Removes the shell's listeners and ends every tab made so far or still loading. */
  dispose(): void;
}

export interface ShellOptions {
  inits: Partial<Record<string, TabInit>>;
  /** Page-wide palette entries after the tab entries. */
  commands: () => PaletteCommand[];
  onShowTranslate: () => void;
  doc?: Document;
}

export function createShell(options: ShellOptions): Shell {
  const doc = options.doc ?? document;
  const win = doc.defaultView ?? window;
  // A tab still loading holds its promise; a tab whose code failed to load is tried again
  // on its next showing.
  const handles = new Map<string, TabHandle | null | Promise<TabHandle | null>>();

  const make = (name: string, init: TabInit) => {
    const made = init();
    if (!(made instanceof Promise)) {
      handles.set(name, made || null);
      return;
    }
    const loading = made.then(
      (handle) => {
        handles.set(name, handle || null);
        return handle || null;
      },
      (error: unknown) => {
        console.error(`[shell] the ${name} tab could not start:`, error);
        handles.delete(name);
        return null;
      },
    );
    handles.set(name, loading);
  };

  // Runs at once for a made tab, and once it is made for a tab still loading.
  const withHandle = (name: string, use: (handle: TabHandle) => void) => {
    const handle = handles.get(name);
    if (handle instanceof Promise) void handle.then((made) => made && use(made));
    else if (handle) use(handle);
  };

  // A tab whose code is still loading is switched to once it is made, so a shown tab always
  // has its content; a later choice wins over an earlier one still loading.
  let wanted = "";
  const reveal = (name: string) => {
    for (const tab of TABS) {
      const selected = tab.name === name;
      const panel = doc.getElementById(`view-${tab.name}`);
      const button = doc.getElementById(`tab-${tab.name}`);
      if (panel) panel.hidden = !selected;
      button?.classList.toggle("active", selected);
      button?.setAttribute("aria-selected", String(selected));
    }
  };

  const showTab = (name: string) => {
    wanted = name;
    const init = options.inits[name];
    if (init && !handles.has(name)) {
      make(name, init);
    } else if (REFRESHED.has(name)) {
      withHandle(name, (handle) => handle.refresh?.());
    }
    const handle = handles.get(name);
    if (handle instanceof Promise) {
      void handle.then(() => {
        if (wanted === name) reveal(name);
      });
    } else {
      reveal(name);
    }
    if (name === "translate") options.onShowTranslate();
  };

  const openFileInTab = (name: string, file: File) => {
    showTab(name);
    withHandle(name, (handle) => handle.accept?.(file));
  };

  const listening = new AbortController();
  const { signal } = listening;
  for (const tab of TABS) {
    doc.getElementById(`tab-${tab.name}`)?.addEventListener("click", () => showTab(tab.name), { signal });
  }

  const palette = createCommandPalette({ doc, commands: () => paletteCommands(showTab, options.commands()) });
  doc.getElementById("cmdk-open")?.addEventListener("click", () => palette.open(), { signal });

  win.addEventListener("keydown", (event) => {
    const mod = event.ctrlKey || event.metaKey;
    if (!mod) return;
    if (event.key === "k" || event.key === "K") {
      event.preventDefault();
      if (palette.isOpen) palette.close();
      else palette.open();
      return;
    }
    if (event.shiftKey || event.altKey) return;
    const index = tabIndexForKey(event.key, TABS.length);
    if (index === null) return;
    event.preventDefault();
    showTab(TABS[index].name);
  }, { signal });

  const dispose = () => {
    listening.abort();
    palette.dispose();
    // A tab still loading is ended once it is made.
    for (const name of handles.keys()) withHandle(name, (handle) => handle.dispose());
  };

  return { showTab, openFileInTab, palette, dispose };
}
