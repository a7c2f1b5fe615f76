// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createShell, type Shell, type TabInit } from "./shell.view";
import { engineTabArgs, type TabHandle } from "../ui/tabs.view";
import { MAIN_TEMPLATE } from "./templates";

// Each test's shells end with it, so no window shortcut of an earlier one answers a later key.
const shells: Shell[] = [];
afterEach(() => {
  for (const shell of shells.splice(0)) shell.dispose();
});

function setup(inits: Partial<Record<string, TabInit>> = {}) {
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div><button id="outside">x</button>`;
  const onShowTranslate = vi.fn();
  const swap = vi.fn();
  const shell = createShell({
    inits,
    commands: () => [{ id: "swap", label: "Swap the languages", keywords: "reverse source target", run: swap }],
    onShowTranslate,
  });
  shells.push(shell);
  return { shell, onShowTranslate, swap };
}

const shown = () =>
  Array.from(document.querySelectorAll<HTMLElement>("[role=tabpanel]"))
    .filter((p) => !p.hidden)
    .map((p) => p.id);

const key = (k: string, mods: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...mods });
  window.dispatchEvent(event);
  return event;
};

describe("tabs", () => {
  beforeEach(() => {
    document.body.innerHTML = "";
  });

  it("creates each tab once and refreshes only settings, glossary and history when shown again", () => {
    const glossary = { refresh: vi.fn(), dispose: vi.fn() };
    const batch = { refresh: vi.fn(), dispose: vi.fn() };
    const inits = { glossary: vi.fn(() => glossary), batch: vi.fn(() => batch) };
    const { shell } = setup(inits);
    for (let i = 0; i < 2; i++) {
      shell.showTab("glossary");
      shell.showTab("batch");
    }
    expect(inits.glossary).toHaveBeenCalledTimes(1);
    expect(inits.batch).toHaveBeenCalledTimes(1);
    expect(glossary.refresh).toHaveBeenCalledTimes(1);
    expect(batch.refresh).not.toHaveBeenCalled();
    expect(shown()).toEqual(["view-batch"]);
    const button = document.getElementById("tab-batch")!;
    expect([button.classList.contains("active"), button.getAttribute("aria-selected")]).toEqual([true, "true"]);
    expect(document.getElementById("tab-translate")!.getAttribute("aria-selected")).toBe("false");
  });

  it("hands a dropped file to the tab's accept after showing it", () => {
    const accept = vi.fn();
    const { shell } = setup({ docs: () => ({ accept, dispose: () => undefined }) });
    const file = new File(["x"], "notes.SRT");
    shell.openFileInTab("docs", file);
    expect(shown()).toEqual(["view-docs"]);
    expect(accept).toHaveBeenCalledWith(file);
  });

  it("holds files and refreshes for a tab whose code is still loading, and loads again after a failure", async () => {
    let loaded: (handle: TabHandle) => void = () => undefined;
    let failed: (error: Error) => void = () => undefined;
    const handle = { accept: vi.fn(), refresh: vi.fn(), dispose: vi.fn() };
    const glossary = vi
      .fn<TabInit>()
      .mockImplementationOnce(() => new Promise((_, reject) => (failed = reject)))
      .mockImplementation(() => new Promise((resolve) => (loaded = resolve)));
    const { shell } = setup({ glossary });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.showTab("glossary");
    failed(new Error("chunk missing"));
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    errors.mockRestore();

    const [first, second] = [new File(["a"], "a.csv"), new File(["b"], "b.csv")];
    shell.openFileInTab("glossary", first);
    shell.showTab("translate");
    shell.openFileInTab("glossary", second);
    expect(glossary).toHaveBeenCalledTimes(2);
    expect(handle.accept).not.toHaveBeenCalled();
    loaded(handle);
    await vi.waitFor(() => expect(handle.accept).toHaveBeenCalledTimes(2));
    expect(handle.accept.mock.calls).toEqual([[first], [second]]);
    // Shown again while loading, so refreshed once it loaded; made tabs refresh at once.
    expect(handle.refresh).toHaveBeenCalledTimes(1);
    shell.showTab("glossary");
    expect(handle.refresh).toHaveBeenCalledTimes(2);
    expect(glossary).toHaveBeenCalledTimes(2);
    expect(shown()).toEqual(["view-glossary"]);
  });

  it("switches to a tab still loading only once its content is made, unless another tab was chosen since", async () => {
    let loaded: (handle: TabHandle) => void = () => undefined;
    const handle = { accept: vi.fn(), dispose: vi.fn() };
    const glossary = vi.fn<TabInit>(() => new Promise((resolve) => (loaded = resolve)));
    const { shell } = setup({ glossary });
    shell.showTab("translate");
    const file = new File(["a"], "a.csv");
    shell.openFileInTab("glossary", file);
    expect(shown()).toEqual(["view-translate"]);
    loaded(handle);
    await vi.waitFor(() => expect(shown()).toEqual(["view-glossary"]));
    expect(handle.accept).toHaveBeenCalledWith(file);

    const history = vi.fn<TabInit>(() => new Promise((resolve) => (loaded = resolve)));
    const second = setup({ history });
    second.shell.showTab("history");
    second.shell.showTab("translate");
    loaded({ accept: vi.fn(), dispose: vi.fn() });
    // Every promise callback has run once a new task starts.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown()).toEqual(["view-translate"]);
  });

  it("ends the tabs it made and one still loading once it is made, and stops answering its buttons and keys", async () => {
    let loaded: (handle: TabHandle) => void = () => undefined;
    const made = { dispose: vi.fn() };
    const late = { dispose: vi.fn() };
    const { shell } = setup({ glossary: () => made, history: () => new Promise((resolve) => (loaded = resolve)), pdf: () => undefined });
    shell.showTab("glossary");
    shell.showTab("history");
    shell.showTab("pdf");
    shell.dispose();
    expect(made.dispose).toHaveBeenCalledOnce();
    loaded(late);
    await vi.waitFor(() => expect(late.dispose).toHaveBeenCalledOnce());
    document.getElementById("tab-docs")!.click();
    expect(key("1", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(key("k", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(shown()).toEqual(["view-pdf"]);
    expect(shell.palette.isOpen).toBe(false);
  });

  it("builds no media control panel with the main markup, which the first frame would pay for", () => {
    setup();
    expect(document.querySelectorAll("audio, video")).not.toHaveLength(0);
    expect(document.querySelectorAll("audio[controls], video[controls]")).toHaveLength(0);
  });

  it("gives translating tabs the tier as a function", () => {
    const args = engineTabArgs("best");
    expect(typeof args.tier).toBe("function");
    expect(args.tier()).toBe("best");
    expect(args.engine.id).toBe("madlad-native");
  });

  it.each([
    ["1", {}, "view-translate"],
    ["0", {}, "view-settings"],
    ["4", { metaKey: true, ctrlKey: false }, "view-docs"],
  ])("Ctrl+%s shows its tab", (k, mods, panel) => {
    const { onShowTranslate } = setup();
    document.getElementById("tab-pdf")!.click();
    const event = key(k, { ctrlKey: true, ...mods });
    expect(shown()).toEqual([panel]);
    expect(event.defaultPrevented).toBe(true);
    expect(onShowTranslate).toHaveBeenCalledTimes(panel === "view-translate" ? 1 : 0);
  });

  it.each([
    ["1", { ctrlKey: true, shiftKey: true }],
    ["1", { ctrlKey: true, altKey: true }],
    ["1", {}],
    ["x", { ctrlKey: true }],
  ])("%s with %j does nothing", (k, mods) => {
    setup();
    document.getElementById("tab-pdf")!.click();
    expect(key(k, mods).defaultPrevented).toBe(false);
    expect(shown()).toEqual(["view-pdf"]);
  });
});

describe("command palette", () => {
  const items = () => Array.from(document.querySelectorAll<HTMLElement>("#cmdk-list > *"));
  const input = () => document.getElementById("cmdk-input") as HTMLInputElement;
  const type = (text: string) => {
    input().value = text;
    input().dispatchEvent(new Event("input"));
  };
  const press = (k: string) => input().dispatchEvent(new KeyboardEvent("keydown", { key: k, cancelable: true }));

  it("toggles with Ctrl+K whatever else is held and gives focus back on close", () => {
    const { shell } = setup();
    document.getElementById("outside")!.focus();
    key("K", { ctrlKey: true, shiftKey: true });
    expect(shell.palette.isOpen).toBe(true);
    expect(document.activeElement).toBe(input());
    expect(items().length).toBe(11);
    press("Escape");
    expect(document.getElementById("cmdk")!.hidden).toBe(true);
    expect(document.activeElement?.id).toBe("outside");
    key("k", { metaKey: true });
    key("k", { ctrlKey: true });
    expect(shell.palette.isOpen).toBe(false);
  });

  it("moves within the list and runs the active entry after closing", () => {
    const { shell, swap } = setup();
    shell.palette.open();
    type("swap");
    press("ArrowDown");
    press("ArrowDown");
    expect(input().getAttribute("aria-activedescendant")).toBe("cmdk-opt-0");
    expect(items()[0].classList.contains("is-active")).toBe(true);
    press("Enter");
    expect(swap).toHaveBeenCalledTimes(1);
    expect(shell.palette.isOpen).toBe(false);

    shell.palette.open();
    type("go to");
    for (let i = 0; i < 15; i++) press("ArrowDown");
    expect(items()[9].classList.contains("is-active")).toBe(true);
    press("ArrowUp");
    expect(input().getAttribute("aria-activedescendant")).toBe("cmdk-opt-8");
    items()[3].dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    expect(shown()).toEqual(["view-docs"]);
  });

  it("shows the empty line for a query that matches nothing and labels commands as text", () => {
    const { shell } = setup();
    shell.palette.open();
    type("gthi");
    expect(items().map((i) => i.firstChild?.textContent)).toEqual(["Go to History"]);
    expect(items()[0].querySelector("kbd.cmdk__hint")?.textContent).toBe("Ctrl+9");
    type("qqqq");
    expect(items().map((i) => [i.className, i.textContent])).toEqual([["cmdk__empty", "Nothing matches that."]]);
    expect(input().getAttribute("aria-activedescendant")).toBe("");
  });

  it("closes on a press on the backdrop but not on the panel", () => {
    const { shell } = setup();
    shell.palette.open();
    document.querySelector(".cmdk__panel")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(shell.palette.isOpen).toBe(true);
    document.getElementById("cmdk")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(shell.palette.isOpen).toBe(false);
  });
});
