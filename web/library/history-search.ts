// The History tab's search: an entry matches when its source or its result holds the search
// text, letter case aside.

import type { HistoryEntry } from "../pipeline/index";

/** The search text as it is matched: trimmed and lower-cased. */
export const historyNeedle = (query: string): string => query.trim().toLowerCase();

export function searchHistory(entries: readonly HistoryEntry[], query: string): HistoryEntry[] {
  return historySearch(entries)(query);
}

/**
 * `searchHistory` over one loaded list, asked once a keystroke: each entry's texts are
 * lower-cased once, on the first search, not again on every key (entries run to tens of KB).
 */
export function historySearch(entries: readonly HistoryEntry[]): (query: string) => HistoryEntry[] {
  let lowered: { source: string; result: string }[] | undefined;
  return (query) => {
    const needle = historyNeedle(query);
    if (!needle) return [...entries];
    lowered ??= entries.map((e) => ({ source: String(e.sourceText ?? "").toLowerCase(), result: String(e.resultText ?? "").toLowerCase() }));
    const texts = lowered;
    return entries.filter((_, i) => texts[i].source.includes(needle) || texts[i].result.includes(needle));
  };
}
