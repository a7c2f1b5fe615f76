// Building a topic dictionary on this device: every root of the topic page by page from the
// query service, each row cleaned and filtered so that only pairs that help reach the pack.

import { languageByFlores, textIsInScript, type SignalLike } from "../../pipeline/index";
import { fetchTopicPage, sleep, type QueryContext, type TopicRow } from "./topic-query";
import { EmptyTopicPackError, findTopic, type TopicEntry, type TopicPack } from "./topics";

export type DropReason = "short" | "identical" | "scriptTerm" | "scriptTranslation" | "enCopy" | "duplicate";

export interface TopicRowReport {
  kept: number;
  dropped: Record<DropReason, number>;
}

export const emptyReport = (): TopicRowReport => ({
  kept: 0,
  dropped: { short: 0, identical: 0, scriptTerm: 0, scriptTranslation: 0, enCopy: 0, duplicate: 0 },
});

const TRAILING_PARENTHETICAL = /[(（][^()（）]*[)）]$/u;

/** Trimmed, without one trailing "(…)" or "（…）" part. */
export function stripParenthetical(text: string): string {
  return text.trim().replace(TRAILING_PARENTHETICAL, "").trim();
}

export interface FilterScripts {
  sourceScript: string;
  targetScript: string;
  targetTag: string;
}

export function filterTopicRows(
  rows: readonly TopicRow[],
  scripts: FilterScripts,
  seen: Set<string>,
): { kept: { term: string; translation: string }[]; report: TopicRowReport } {
  const report = emptyReport();
  const kept: { term: string; translation: string }[] = [];
  const englishTarget = scripts.targetTag.toLowerCase() === "en";
  for (const row of rows) {
    const term = stripParenthetical(row.term ?? "");
    const translation = stripParenthetical(row.translation ?? "");
    let reason: DropReason | undefined;
    if (term.length < 2 || translation.length < 2) reason = "short";
    else if (term.toLowerCase() === translation.toLowerCase()) reason = "identical";
    else if (!textIsInScript(term, scripts.sourceScript)) reason = "scriptTerm";
    else if (!textIsInScript(translation, scripts.targetScript)) reason = "scriptTranslation";
    else if (!englishTarget && row.en !== undefined && translation.toLowerCase() === row.en.trim().toLowerCase()) reason = "enCopy";
    else if (seen.has(term)) reason = "duplicate";
    if (reason) {
      report.dropped[reason]++;
      continue;
    }
    seen.add(term);
    kept.push({ term, translation });
    report.kept++;
  }
  return { kept, report };
}

export interface MintProgress {
  rootLabel: string;
  rootsDone: number;
  rootsTotal: number;
  terms: number;
}

export interface MintOptions extends Omit<QueryContext, "signal"> {
  topic: string;
  source: string;
  target: string;
  signal?: SignalLike;
  onProgress?: (progress: MintProgress) => void;
  pageSize?: number;
  pause?: number;
  date?: Date;
}

function mintCancelled(): Error {
  const Ctor = (globalThis as { DOMException?: new (message?: string, name?: string) => Error }).DOMException;
  if (Ctor) return new Ctor("Mint cancelled", "AbortError");
  const error = new Error("Mint cancelled");
  error.name = "AbortError";
  return error;
}

function addReport(total: TopicRowReport, part: TopicRowReport): void {
  total.kept += part.kept;
  for (const key of Object.keys(part.dropped) as DropReason[]) total.dropped[key] += part.dropped[key];
}

export async function mintTopicPack(options: MintOptions): Promise<{ pack: TopicPack; report: TopicRowReport }> {
  const topic = findTopic(options.topic);
  if (!topic) throw new Error(`Unknown topic ${JSON.stringify(options.topic)}`);
  if (!topic.validated) throw new Error(`Topic ${JSON.stringify(options.topic)} is not validated for minting yet`);
  const source = languageByFlores(options.source);
  const target = languageByFlores(options.target);
  const snapshot = (options.date ?? new Date()).toISOString().slice(0, 10);
  const pageSize = options.pageSize ?? 2000;
  const pause = options.pause ?? 1000;
  const wait = options.sleep ?? sleep;
  const context: QueryContext = {
    endpoint: options.endpoint,
    signal: options.signal,
    fetchFn: options.fetchFn,
    sleep: options.sleep,
  };
  const tags = { source: source.bcp47, target: target.bcp47 };
  const scripts = { sourceScript: source.script, targetScript: target.script, targetTag: target.bcp47 };
  const seen = new Set<string>();
  const report = emptyReport();
  const entries: TopicEntry[] = [];

  for (const [index, root] of topic.roots.entries()) {
    for (let offset = 0; ; offset += pageSize) {
      if (options.signal?.aborted) throw mintCancelled();
      const rows = await fetchTopicPage(root, tags, pageSize, offset, pause, context);
      const complete = rows.filter((r) => r.term !== undefined && r.translation !== undefined);
      const filtered = filterTopicRows(complete, scripts, seen);
      for (const kept of filtered.kept) entries.push({ ...kept, sub: root.label });
      addReport(report, filtered.report);
      if (rows.length < pageSize) break;
      if (pause > 0) await wait(pause, options.signal);
    }
    options.onProgress?.({ rootLabel: root.label, rootsDone: index + 1, rootsTotal: topic.roots.length, terms: entries.length });
    if (index < topic.roots.length - 1 && pause > 0) await wait(pause, options.signal);
  }

  // An empty pack would sit on the device as a finished download that never suggests anything.
  if (entries.length === 0) {
    throw new EmptyTopicPackError(`Wikidata has no ${topic.label} terms for ${source.nameEn} → ${target.nameEn}`);
  }
  return {
    pack: { format: 1, topic: topic.id, pair: `${options.source}>${options.target}`, source: "wikidata", snapshot, entries },
    report,
  };
}
