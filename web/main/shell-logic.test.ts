import { describe, expect, it, vi } from "vitest";
import { TABS, paletteCommands, rankCommands, routeFile, tabIndexForKey, tabShortcutLabel } from "./shell-logic";

describe("routeFile", () => {
  it.each([
    ["report.PDF", "pdf"],
    ["notes.SRT", "docs"],
    ["captions.vtt", "docs"],
    ["book.epub", "docs"],
    ["strings.xliff", "docs"],
    ["scan.TIFF", "pics"],
    ["photo.jpeg", "pics"],
    ["talk.mp3", "subs"],
    ["film.mkv", "subs"],
    ["archive.pdf.docx", "docs"],
    ["a.exe", null],
    ["pdf", null],
    ["", null],
  ])("%j → %s", (name, tab) => {
    expect(routeFile(name)).toBe(tab);
  });
});

describe("tab keys", () => {
  it.each([
    ["1", 10, 0],
    ["9", 10, 8],
    ["0", 10, 9],
    ["0", 9, null],
    ["5", 4, null],
    ["12", 10, null],
    ["a", 10, null],
    ["", 10, null],
    ["٣", 10, null],
  ])("key %j with %i tabs → %s", (key, count, index) => {
    expect(tabIndexForKey(key, count)).toBe(index);
  });

  it.each([
    [0, "Ctrl+1"],
    [8, "Ctrl+9"],
    [9, "Ctrl+0"],
    [-1, undefined],
    [10, undefined],
  ])("shortcut label of %i → %s", (index, label) => {
    expect(tabShortcutLabel(index)).toBe(label);
  });
});

describe("rankCommands", () => {
  const swap = { id: "swap", label: "Swap the languages", keywords: "reverse source target", run: () => {} };
  const commands = paletteCommands(() => {}, [swap]);
  const ids = (query: string) => rankCommands(commands, query).map((c) => c.id);

  it("lists one entry per tab in order with its shortcut, then the extra entries", () => {
    expect(commands.map((c) => [c.id, c.label, c.hint])).toEqual([
      ...TABS.map((t, i) => [`view:${t.name}`, `Go to ${t.label}`, i === 9 ? "Ctrl+0" : `Ctrl+${i + 1}`]),
      ["swap", "Swap the languages", undefined],
    ]);
  });

  it.each([
    ["", [...TABS.map((t) => `view:${t.name}`), "swap"]],
    ["   ", [...TABS.map((t) => `view:${t.name}`), "swap"]],
    // label prefix first, then label contains, then haystack, then letters in order
    ["go to d", ["view:dub", "view:docs", "view:pdf"]],
    ["ub", ["view:subs", "view:dub"]],
    ["hist", ["view:history"]],
    ["gthi", ["view:history"]],
    ["GO TO S", ["view:subs", "view:settings", "view:translate", "view:docs", "view:pics", "view:glossary", "view:history"]],
    ["s", ["swap", "view:translate", "view:subs", "view:docs", "view:pics", "view:glossary", "view:history", "view:settings"]],
    ["reverse", ["swap"]],
    ["zzz", []],
  ])("query %j", (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it("runs showTab with the tab's name", () => {
    const showTab = vi.fn();
    paletteCommands(showTab, [])[9].run();
    expect(showTab).toHaveBeenCalledWith("settings");
  });
});
