// Decisions of the popup page that need no page.

import { describeTranslationError, errorMessage } from "../ui/errors";

export const QUICK_TARGET_KEY = "parlowen.quick.target";
export const DEFAULT_QUICK_TARGET = "spa_Latn";
export const COPY_NOTICE_MS = 1400;
export const QUICK_HINT = "Press Ctrl+Shift+T with text copied.";

/** The stored target when the language table knows it, else Spanish. */
export function pickQuickTarget(stored: string | null | undefined, languages: readonly { flores: string }[]): string {
  if (stored && languages.some((language) => language.flores === stored)) return stored;
  return DEFAULT_QUICK_TARGET;
}

/** What the popup shows for a failed run: the main window's explanation of the same failure, from a detected source. */
export function quickFailureText(error: unknown): string {
  return describeTranslationError(errorMessage(error), { detected: true });
}
