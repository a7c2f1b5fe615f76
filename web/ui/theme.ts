// The stored theme, shared by the start script of every page and the Settings tab.

export type Theme = "light" | "dark" | "system";

export const THEME_KEY = "parlowen.theme";

/** Anything but "light" or "dark" (nothing stored, an old or foreign value) follows the system. */
export function storedTheme(value: string | null | undefined): Theme {
  return value === "light" || value === "dark" ? value : "system";
}
