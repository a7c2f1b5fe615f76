// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadPrefs, loadTheme, parsePrefs, savePrefs } from "./prefs";
import { applyTheme, fillLanguageOptions } from "./prefs.view";

const DEFAULTS = { defaultSource: "auto", defaultTarget: "fas_Arab" };

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("parsePrefs", () => {
  it.each([
    ["nothing stored", null, DEFAULTS],
    ["broken JSON", "{", DEFAULTS],
    ["null", "null", DEFAULTS],
    ["a number", "5", DEFAULTS],
    ["an array", "[1]", DEFAULTS],
    ["a string", '"eng_Latn"', DEFAULTS],
    ["valid codes", '{"defaultSource":"deu_Latn","defaultTarget":"eng_Latn"}', { defaultSource: "deu_Latn", defaultTarget: "eng_Latn" }],
    [
      "unknown codes and an extra key",
      '{"defaultSource":"xxx_Latn","defaultTarget":"auto","mine":[1,{"a":2}]}',
      { ...DEFAULTS, mine: [1, { a: 2 }] },
    ],
    ["codes that are not text", '{"defaultSource":7,"defaultTarget":null}', DEFAULTS],
  ])("%s", (_name, stored, expected) => {
    expect(parsePrefs(stored)).toEqual(expected);
  });

  it("writes extra keys back unchanged", () => {
    localStorage.setItem("parlowen.desktop.prefs", '{"defaultTarget":"auto","mine":"kept"}');
    savePrefs({ ...loadPrefs(), defaultSource: "fra_Latn" });
    expect(JSON.parse(localStorage.getItem("parlowen.desktop.prefs")!)).toEqual({
      defaultSource: "fra_Latn",
      defaultTarget: "fas_Arab",
      mine: "kept",
    });
  });
});

describe("blocked storage", () => {
  it("reads as nothing stored and ignores writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("blocked", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(loadPrefs()).toEqual(DEFAULTS);
    expect(loadTheme()).toBe("system");
    expect(() => savePrefs(DEFAULTS)).not.toThrow();
    expect(() => applyTheme("dark")).not.toThrow();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});

describe("theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["blue", "system"],
    ["", "system"],
  ])("stored %j loads as %s", (stored, theme) => {
    localStorage.setItem("parlowen.theme", stored);
    expect(loadTheme()).toBe(theme);
  });

  it("sets data-theme for light and dark, removes it for system, and stores the choice", () => {
    const root = document.createElement("html");
    applyTheme("light", root);
    expect(root.getAttribute("data-theme")).toBe("light");
    applyTheme("system", root);
    expect(root.hasAttribute("data-theme")).toBe(false);
    expect(localStorage.getItem("parlowen.theme")).toBe("system");
  });
});

describe("fillLanguageOptions", () => {
  it("lists the languages in table order, with detection first only when allowed", () => {
    const select = document.createElement("select");
    select.append(new Option("stale", "stale"));
    fillLanguageOptions(select, true);
    const options = Array.from(select.options);
    expect(options.length).toBe(67);
    expect(options.slice(0, 3).map((o) => [o.value, o.textContent])).toEqual([
      ["auto", "Detect language"],
      ["eng_Latn", "English"],
      ["fas_Arab", "Persian · فارسی"],
    ]);
    fillLanguageOptions(select, false);
    expect(select.options.length).toBe(66);
    expect(select.options[0].value).toBe("eng_Latn");
  });

  it("gives every select its own options", () => {
    const [from, to] = [document.createElement("select"), document.createElement("select")];
    fillLanguageOptions(from, true);
    fillLanguageOptions(to, false);
    expect([from.options.length, to.options.length]).toEqual([67, 66]);
    to.options[0].textContent = "changed";
    expect(from.options[1].textContent).toBe("English");
  });
});
