// The command palette (Ctrl+K): a filtered list of commands run from the keyboard.

import { rankCommands, type PaletteCommand } from "./shell-logic";
import { PALETTE_TEMPLATE } from "./templates";

export interface CommandPalette {
  open(): void;
  close(): void;
  readonly isOpen: boolean;
  dispose(): void;
}

export function createCommandPalette(options: { commands: () => PaletteCommand[]; doc?: Document }): CommandPalette {
  const doc = options.doc ?? document;
  if (!doc.getElementById("cmdk")) doc.body.insertAdjacentHTML("beforeend", PALETTE_TEMPLATE);
  const dialog = doc.getElementById("cmdk") as HTMLElement;
  const input = doc.getElementById("cmdk-input") as HTMLInputElement;
  const list = doc.getElementById("cmdk-list") as HTMLElement;

  let open = false;
  let active = 0;
  let shown: PaletteCommand[] = [];
  let returnFocus: HTMLElement | null = null;
  const listening = new AbortController();
  const { signal } = listening;

  const draw = () => {
    shown = rankCommands(options.commands(), input.value);
    if (active >= shown.length) active = Math.max(0, shown.length - 1);
    const items = shown.map((command, i) => {
      const item = doc.createElement("div");
      item.className = i === active ? "cmdk__item is-active" : "cmdk__item";
      item.id = `cmdk-opt-${i}`;
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", String(i === active));
      const label = doc.createElement("span");
      label.textContent = command.label;
      item.append(label);
      if (command.hint) {
        const hint = doc.createElement("kbd");
        hint.className = "cmdk__hint";
        hint.textContent = command.hint;
        item.append(hint);
      }
      item.addEventListener("mousedown", (event) => {
        event.preventDefault(); // keep focus in the input
        run(command);
      }, { signal });
      return item;
    });
    if (items.length === 0) {
      const empty = doc.createElement("div");
      empty.className = "cmdk__empty";
      empty.textContent = "Nothing matches that.";
      items.push(empty);
    }
    list.replaceChildren(...items);
    input.setAttribute("aria-activedescendant", shown.length ? `cmdk-opt-${active}` : "");
    list.querySelector(".is-active")?.scrollIntoView?.({ block: "nearest" });
  };

  const palette: CommandPalette = {
    open() {
      if (open) return;
      open = true;
      returnFocus = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;
      dialog.hidden = false;
      input.value = "";
      active = 0;
      draw();
      input.focus();
    },
    close() {
      if (!open) return;
      open = false;
      dialog.hidden = true;
      returnFocus?.focus();
      returnFocus = null;
    },
    get isOpen() {
      return open;
    },
    dispose: () => listening.abort(),
  };

  function run(command: PaletteCommand | undefined) {
    if (!command) return;
    palette.close();
    command.run();
  }

  input.addEventListener("input", () => {
    active = 0;
    draw();
  }, { signal });
  input.addEventListener("keydown", (event) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      active = Math.min(active + 1, Math.max(0, shown.length - 1));
      draw();
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      active = Math.max(active - 1, 0);
      draw();
    } else if (event.key === "Enter") {
      event.preventDefault();
      run(shown[active]);
    } else if (event.key === "Escape") {
      event.preventDefault();
      palette.close();
    }
  }, { signal });
  dialog.addEventListener("mousedown", (event) => {
    if (event.target === dialog) palette.close();
  }, { signal });
  return palette;
}
