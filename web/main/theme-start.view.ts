// Loaded as a plain script at the top of every page's head, so the stored theme is on the root
// before the first paint, not after the page's modules have loaded. A window that stays open
// (the popup is hidden, never closed) follows a theme chosen later in another window.

import { THEME_KEY, storedTheme, type Theme } from "../ui/theme";

function setTheme(theme: Theme): void {
  const root = document.documentElement;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

try {
  setTheme(storedTheme(localStorage.getItem(THEME_KEY)));
} catch {
  // storage blocked: the platform's scheme
}

addEventListener("storage", (event) => {
  if (event.key === THEME_KEY || event.key === null) {
    try {
      setTheme(storedTheme(localStorage.getItem(THEME_KEY)));
    } catch {
      // storage blocked: keep what is shown
    }
  }
});
