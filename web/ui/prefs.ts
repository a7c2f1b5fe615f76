// The two small stores of the main window: the theme and the launch languages, both in
// local storage (their page side is prefs.view.ts). The stored text may be anything, so
// reads never throw (a failure counts as nothing stored) and writes ignore failures.

import { LANGUAGES } from "../pipeline/index";
import { readStored, writeStored } from "./storage";
import { THEME_KEY, storedTheme, type Theme } from "./theme";

export type { Theme };
export const PREFS_KEY = "parlowen.desktop.prefs";

export interface DesktopPrefs {
  defaultSource: string;
  defaultTarget: string;
  [other: string]: unknown;
}

export function loadTheme(): Theme {
  return storedTheme(readStored(THEME_KEY));
}

export function saveTheme(theme: Theme): void {
  writeStored(THEME_KEY, storedTheme(theme));
}

const CODES = new Set(LANGUAGES.map((l) => l.flores));

export function defaultTargetCode(): string {
  return LANGUAGES.find((l) => l.flores !== "eng_Latn")?.flores ?? "eng_Latn";
}

function defaults(): DesktopPrefs {
  return { defaultSource: "auto", defaultTarget: defaultTargetCode() };
}

/** Stored preferences with unknown codes replaced by the defaults; other keys survive. */
export function parsePrefs(stored: string | null): DesktopPrefs {
  if (stored === null) return defaults();
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return defaults();
  }
  // "null", "5" or "[1]" parse fine but are not preferences.
  if (value === null || typeof value !== "object" || Array.isArray(value)) return defaults();
  const prefs = { ...(value as Record<string, unknown>) };
  const source = prefs.defaultSource;
  const target = prefs.defaultTarget;
  return {
    ...prefs,
    defaultSource: typeof source === "string" && (source === "auto" || CODES.has(source)) ? source : "auto",
    defaultTarget: typeof target === "string" && CODES.has(target) ? target : defaultTargetCode(),
  };
}

/** True when storage holds a launch target of its own rather than the default. */
export function hasStoredTarget(): boolean {
  try {
    const target = (JSON.parse(readStored(PREFS_KEY) ?? "null") as { defaultTarget?: unknown } | null)?.defaultTarget;
    return typeof target === "string" && CODES.has(target);
  } catch {
    return false;
  }
}

export function loadPrefs(): DesktopPrefs {
  return parsePrefs(readStored(PREFS_KEY));
}

export function savePrefs(prefs: DesktopPrefs): void {
  writeStored(PREFS_KEY, JSON.stringify(prefs));
}

export function languageOptionText(nameEn: string, nameNative: string): string {
  return nameEn === nameNative ? nameEn : `${nameEn} · ${nameNative}`;
}
