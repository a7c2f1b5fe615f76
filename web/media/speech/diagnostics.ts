// Developer diagnostics: single console lines that never reach the user. Pure modules see no
// DOM types, so the console is declared here by the little that is used.
declare const console: { error(...parts: unknown[]): void };

export function diagnose(...parts: unknown[]): void {
  try {
    console.error(...parts);
  } catch {
    // a page without a console loses only the diagnostic
  }
}
