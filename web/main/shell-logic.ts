// The shell's decisions that need no page: which tab a dropped file opens, which tab a
// digit key shows, and how the command palette ranks its entries.

export interface TabSpec {
  readonly name: string;
  readonly label: string;
}

/** The tabs in order; the order gives Ctrl+1 … Ctrl+9 and Ctrl+0. */
export const TABS: readonly TabSpec[] = Object.freeze([
  { name: "translate", label: "Translate" },
  { name: "subs", label: "Subtitles" },
  { name: "dub", label: "Dub" },
  { name: "docs", label: "Documents" },
  { name: "pics", label: "Pictures" },
  { name: "pdf", label: "PDF" },
  { name: "batch", label: "Batch" },
  { name: "glossary", label: "Glossary" },
  { name: "history", label: "History" },
  { name: "settings", label: "Settings" },
]);

/** Tried in order, first match wins; subtitle files are documents, audio goes with video. */
export const FILE_ROUTES: ReadonlyArray<{ readonly tab: string; readonly extensions: readonly string[] }> = Object.freeze([
  { tab: "pdf", extensions: [".pdf"] },
  {
    tab: "docs",
    extensions: [".docx", ".pptx", ".xlsx", ".epub", ".xlf", ".xliff", ".rtf", ".srt", ".vtt", ".txt", ".md", ".csv"],
  },
  { tab: "pics", extensions: [".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".tif", ".tiff"] },
  {
    tab: "subs",
    extensions: [".mp4", ".mkv", ".mov", ".webm", ".avi", ".mp3", ".wav", ".m4a", ".flac", ".ogg", ".aac"],
  },
]);

export function routeFile(name: string): string | null {
  const lower = name.toLowerCase();
  for (const route of FILE_ROUTES) {
    if (route.extensions.some((ext) => lower.endsWith(ext))) return route.tab;
  }
  return null;
}

/** "1" … "9" give 0 … 8 and "0" gives 9, when that many tabs exist. */
export function tabIndexForKey(key: string, tabCount: number): number | null {
  if (!/^[0-9]$/.test(key)) return null;
  const index = key === "0" ? 9 : Number(key) - 1;
  return index < tabCount ? index : null;
}

export function tabShortcutLabel(index: number): string | undefined {
  if (!Number.isInteger(index) || index < 0 || index > 9) return undefined;
  return index === 9 ? "Ctrl+0" : `Ctrl+${index + 1}`;
}

export interface PaletteCommand {
  id: string;
  label: string;
  keywords?: string;
  hint?: string;
  run(): void;
}

/** Whether the characters of `needle` occur in `haystack` in order. */
export function isSubsequence(needle: string, haystack: string): boolean {
  let at = 0;
  for (const ch of needle) {
    at = haystack.indexOf(ch, at);
    if (at < 0) return false;
    at += ch.length;
  }
  return true;
}

export function rankCommands<T extends Pick<PaletteCommand, "label" | "keywords">>(commands: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...commands];
  const ranked: { command: T; rank: number; order: number }[] = [];
  commands.forEach((command, order) => {
    const label = command.label.toLowerCase();
    const haystack = `${command.label} ${command.keywords ?? ""}`.toLowerCase();
    let rank: number;
    if (label.startsWith(q)) rank = 0;
    else if (label.includes(q)) rank = 1;
    else if (haystack.includes(q)) rank = 2;
    else if (isSubsequence(q, haystack)) rank = 3;
    else return;
    ranked.push({ command, rank, order });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.order - b.order);
  return ranked.map((r) => r.command);
}

/** The palette's list: one entry per tab, then the page-wide actions it is given. */
export function paletteCommands(
  showTab: (name: string) => void,
  extra: readonly PaletteCommand[],
): PaletteCommand[] {
  const views = TABS.map((tab, index) => ({
    id: `view:${tab.name}`,
    label: `Go to ${tab.label}`,
    keywords: tab.name,
    hint: tabShortcutLabel(index),
    run: () => showTab(tab.name),
  }));
  return [...views, ...extra];
}
