// Requests to the Wikidata query service: one SPARQL query per page of a topic root, tried
// again after a pause, and a page that keeps failing split in halves down to a small size.
// Only table values reach a query, and each is checked against a strict pattern first.

import { abortError, isAbortError, type SignalLike } from "../../pipeline/index";
import { SITE_ORIGIN } from "../../ui/site";
import type { TopicRoot } from "./topics";

export const WIKIDATA_ENDPOINT = "https://query.wikidata.org/sparql";

/** The endpoint, unless the host points the page at another one (a stand-in under test). */
export function wikidataEndpoint(): string {
  const replaced = (globalThis as { __PARLOWEN_WIKIDATA_ENDPOINT__?: unknown }).__PARLOWEN_WIKIDATA_ENDPOINT__;
  return typeof replaced === "string" && replaced !== "" ? replaced : WIKIDATA_ENDPOINT;
}

export const TOPIC_USER_AGENT = `parlowen-topic-packs/0.1 (${SITE_ORIGIN}; on-device glossary mint)`;

export const TOPIC_QUERY_HEADERS: Readonly<Record<string, string>> = Object.freeze({
  Accept: "application/sparql-results+json",
  "Api-User-Agent": TOPIC_USER_AGENT,
  "User-Agent": TOPIC_USER_AGENT,
});

/** A page this size or smaller that still fails ends the build instead of being halved. */
export const SMALLEST_HALVED_PAGE = 250;

export interface TopicRow {
  term?: string;
  translation?: string;
  en?: string;
}

export interface QueryResponse {
  readonly ok?: boolean;
  readonly status: number;
  json(): Promise<unknown>;
}

export type QueryFetch = (
  url: string,
  init: { method: "GET"; headers: Record<string, string>; signal?: SignalLike },
) => Promise<QueryResponse>;

export interface QueryContext {
  endpoint?: string;
  signal?: SignalLike;
  fetchFn?: QueryFetch;
  /** Waits between attempts and pages; ends early, failing, when the signal fires. */
  sleep?: (ms: number, signal?: SignalLike) => Promise<void>;
}

interface EventSignal extends SignalLike {
  addEventListener?(type: "abort", listener: () => void, options?: { once?: boolean }): void;
  removeEventListener?(type: "abort", listener: () => void): void;
}

// Pure modules compile without DOM or Node types; every host of the page has these two.
declare function setTimeout(callback: () => void, ms: number): unknown;
declare function clearTimeout(handle: unknown): void;

export function sleep(ms: number, signal?: SignalLike): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    const events = signal as EventSignal | undefined;
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    const timer = setTimeout(() => {
      events?.removeEventListener?.("abort", onAbort);
      resolve();
    }, ms);
    events?.addEventListener?.("abort", onAbort, { once: true });
  });
}

const ITEM_ID = /^Q[1-9][0-9]*$/;
const PROPERTY_ID = /^P[1-9][0-9]*$/;
const LANGUAGE_TAG = /^[a-z]{2,3}(?:-[a-z0-9]{2,8})*$/;

/** The tag as Wikidata writes its label languages (lower case), or a failure for anything else. */
export function queryLanguageTag(tag: string): string {
  const lowered = tag.toLowerCase();
  if (!LANGUAGE_TAG.test(lowered)) throw new Error(`Not a language tag: ${JSON.stringify(tag)}`);
  return lowered;
}

export function topicRootPattern(root: TopicRoot): string {
  const valid = root.mode === "property" ? PROPERTY_ID : ITEM_ID;
  if (!valid.test(root.id)) throw new Error(`Not a Wikidata ${root.mode === "property" ? "property" : "item"} id: ${JSON.stringify(root.id)}`);
  switch (root.mode) {
    case "instances":
      return `?i wdt:P31 wd:${root.id} .`;
    case "subclasses":
      return `?i wdt:P279* wd:${root.id} .`;
    case "property":
      return `?i wdt:${root.id} [] .`;
    default:
      throw new Error(`Unknown root mode: ${JSON.stringify(root.mode)}`);
  }
}

const count = (value: number, name: string, least: number) => {
  if (!Number.isSafeInteger(value) || value < least) throw new Error(`Bad ${name}: ${value}`);
  return value;
};

export function buildTopicQuery(root: TopicRoot, sourceTag: string, targetTag: string, limit: number, offset: number): string {
  const source = queryLanguageTag(sourceTag);
  const target = queryLanguageTag(targetTag);
  // Label languages are compared in lower case on both sides: Wikidata writes "zh-hant".
  const parts = [
    "SELECT DISTINCT ?term ?translation ?en WHERE {",
    topicRootPattern(root),
    `?i rdfs:label ?term FILTER(LCASE(LANG(?term))="${source}") .`,
    `?i rdfs:label ?translation FILTER(LCASE(LANG(?translation))="${target}") .`,
    target === "en" ? "" : `OPTIONAL { ?i rdfs:label ?en FILTER(LANG(?en)="en") }`,
    `} LIMIT ${count(limit, "limit", 1)} OFFSET ${count(offset, "offset", 0)}`,
  ];
  return parts.filter((p) => p !== "").join(" ");
}

function bindingValue(cell: unknown): string | undefined {
  if (cell === null || typeof cell !== "object") return undefined;
  const value = (cell as { value?: unknown }).value;
  return typeof value === "string" ? value : undefined;
}

function rowsOf(answer: unknown): TopicRow[] {
  const results = answer && typeof answer === "object" ? (answer as { results?: unknown }).results : undefined;
  const bindings = results && typeof results === "object" ? (results as { bindings?: unknown }).bindings : undefined;
  if (!Array.isArray(bindings)) return [];
  return bindings.map((binding: unknown) => {
    const cells = binding && typeof binding === "object" ? (binding as Record<string, unknown>) : {};
    const row: TopicRow = {};
    const term = bindingValue(cells.term);
    const translation = bindingValue(cells.translation);
    const en = bindingValue(cells.en);
    if (term !== undefined) row.term = term;
    if (translation !== undefined) row.translation = translation;
    if (en !== undefined) row.en = en;
    return row;
  });
}

function defaultFetch(): QueryFetch {
  const fetchFn = (globalThis as { fetch?: QueryFetch }).fetch;
  if (!fetchFn) throw new Error("This page cannot reach the network");
  return fetchFn.bind(globalThis) as QueryFetch;
}

export async function fetchTopicRows(query: string, context: QueryContext = {}): Promise<TopicRow[]> {
  const fetchFn = context.fetchFn ?? defaultFetch();
  const url = `${context.endpoint ?? wikidataEndpoint()}?query=${encodeURIComponent(query)}&format=json`;
  const response = await fetchFn(url, { method: "GET", headers: { ...TOPIC_QUERY_HEADERS }, signal: context.signal });
  if (response.status < 200 || response.status > 299) {
    throw new Error(`Wikidata answered ${response.status} — try again in a moment`);
  }
  return rowsOf(await response.json());
}

const aborted = (failure: unknown, context: QueryContext) => context.signal?.aborted === true || isAbortError(failure);

export async function fetchTopicRowsRetry(query: string, pause: number, tries = 3, context: QueryContext = {}): Promise<TopicRow[]> {
  const wait = context.sleep ?? sleep;
  let last: unknown;
  for (let attempt = 1; attempt <= tries; attempt++) {
    try {
      return await fetchTopicRows(query, context);
    } catch (failure) {
      if (aborted(failure, context)) throw failure;
      last = failure;
      if (attempt < tries && pause > 0) await wait(pause * 1.5 * attempt, context.signal);
    }
  }
  throw last instanceof Error ? last : new Error("Wikidata request failed");
}

export interface QueryTags {
  source: string;
  target: string;
}

export async function fetchTopicPage(
  root: TopicRoot,
  tags: QueryTags,
  limit: number,
  offset: number,
  pause: number,
  context: QueryContext = {},
): Promise<TopicRow[]> {
  const query = buildTopicQuery(root, tags.source, tags.target, limit, offset);
  try {
    return await fetchTopicRowsRetry(query, pause, 2, context);
  } catch (failure) {
    if (aborted(failure, context) || limit <= SMALLEST_HALVED_PAGE) throw failure;
  }
  const wait = context.sleep ?? sleep;
  const first = Math.floor(limit / 2);
  if (pause > 0) await wait(pause, context.signal);
  const head = await fetchTopicPage(root, tags, first, offset, pause, context);
  if (pause > 0) await wait(pause, context.signal);
  const tail = await fetchTopicPage(root, tags, limit - first, offset + first, pause, context);
  return [...head, ...tail];
}
