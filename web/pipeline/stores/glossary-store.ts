// The glossary: terms with fixed translations, kept in the page's IndexedDB and consulted by
// every run. Each page holds one connection.

import { runRequest, runTransaction, sharedConnection, type IdbDatabase } from "./idb";

export interface GlossaryEntry {
  /** The source-language text to pin. */
  term: string;
  /** The text that replaces it. */
  translation: string;
  /** "<source>><target>" in FLORES codes; absent means every pair. */
  pair?: string;
  project?: string;
  caseSensitive?: boolean;
  /** Milliseconds since the epoch of the last change. */
  updatedAt?: number;
}

/**
 * The longest term, in characters once trimmed, that the Glossary tab stores and a run
 * matches: a term is a word or a phrase, and a pattern for a much longer one can exceed what
 * the regexp engine compiles.
 */
export const GLOSSARY_TERM_MAX_LENGTH = 200;

/** Whether a run matches the term at all: it is within the longest a term may be. */
export const glossaryTermFits = (term: string): boolean => [...term.trim()].length <= GLOSSARY_TERM_MAX_LENGTH;

/** Why a term cannot be stored, or nothing when it can. */
export function glossaryTermProblem(term: string): string | undefined {
  if (glossaryTermFits(term)) return undefined;
  const length = [...term.trim()].length;
  return `A glossary term can be at most ${GLOSSARY_TERM_MAX_LENGTH} characters long; this one has ${length}.`;
}

/** A stored record: the entry with its key. */
export type GlossaryRecord = GlossaryEntry & { k: string };

export const GLOSSARY_DB_NAME = "parlowen-glossary-v1";
const DB_VERSION = 1;
const STORE = "glossary";

/** "<project>|<pair or *>|<term>", or "<pair or *>|<term>" without a project; the term is kept as is. */
export function glossaryKey(term: string, pair?: string, project?: string): string {
  const pairPart = pair ? pair : "*";
  return project ? `${project}|${pairPart}|${term}` : `${pairPart}|${term}`;
}

export function parseGlossaryKey(key: string): { term: string; pair?: string; project?: string } {
  const bar = key.indexOf("|");
  if (bar < 0) return { term: key };
  const first = key.slice(0, bar);
  const rest = key.slice(bar + 1);
  if (first === "*" || first.includes(">")) {
    return first === "*" ? { term: rest } : { term: rest, pair: first };
  }
  const inner = rest.indexOf("|");
  if (inner < 0) return { term: rest, project: first };
  const pair = rest.slice(0, inner);
  const term = rest.slice(inner + 1);
  return pair === "*" ? { term, project: first } : { term, pair, project: first };
}

/** The page's glossary connection; a failed opening is forgotten so the next call retries. */
const openGlossary = sharedConnection(GLOSSARY_DB_NAME, DB_VERSION, (db) => {
  if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: "k" });
});

function withoutKey(record: unknown): GlossaryEntry | null {
  if (record === null || typeof record !== "object") return null;
  const { k: _k, ...entry } = record as GlossaryRecord;
  return entry;
}

function applies(entry: GlossaryEntry, source: string, target: string, project?: string): boolean {
  if (entry.project && entry.project !== project) return false;
  const pair = entry.pair;
  if (!pair) return true;
  if (typeof pair !== "string") return false;
  if (pair === `${source}>${target}`) return true;
  return source === "auto" && pair.endsWith(`>${target}`);
}

/** The entries that apply to a run; any storage failure gives an empty list. */
export async function glossaryForPair(source: string, target: string, project?: string): Promise<GlossaryEntry[]> {
  try {
    const db = await openGlossary();
    const records = await runRequest(db, STORE, "readonly", (s) => s.getAll(), "IndexedDB read failed");
    const entries: GlossaryEntry[] = [];
    for (const record of records) {
      const entry = withoutKey(record);
      if (entry && applies(entry, source, target, project)) entries.push(entry);
    }
    return entries;
  } catch {
    return [];
  }
}

/** Every entry, without its key. */
export async function listGlossary(): Promise<GlossaryEntry[]> {
  const db = await openGlossary();
  const records = await runRequest(db, STORE, "readonly", (s) => s.getAll());
  return records.map(withoutKey).filter((e): e is GlossaryEntry => e !== null);
}

/** Stores an entry, replacing any with the same key; an entry's own `updatedAt` is kept. */
export async function putGlossaryEntry(entry: GlossaryEntry): Promise<void> {
  const db = await openGlossary();
  const updatedAt =
    typeof entry.updatedAt === "number" && Number.isFinite(entry.updatedAt) ? entry.updatedAt : Date.now();
  const record: GlossaryRecord = { ...entry, k: glossaryKey(entry.term, entry.pair, entry.project), updatedAt };
  await runRequest(db, STORE, "readwrite", (s) => s.put(record));
}

export async function deleteGlossaryEntry(term: string, pair?: string, project?: string): Promise<void> {
  const db = await openGlossary();
  await runRequest(db, STORE, "readwrite", (s) => s.delete(glossaryKey(term, pair, project)));
}

/** Deletes one entry in one transaction; true when there was an entry to delete. */
export async function removeGlossaryEntry(term: string, pair?: string, project?: string): Promise<boolean> {
  const db = await openGlossary();
  const key = glossaryKey(term, pair, project);
  let found = false;
  await runTransaction(db, STORE, "readwrite", (store) => {
    const read = store.get(key);
    read.onsuccess = () => {
      if (read.result === undefined) return;
      found = true;
      store.delete(key);
    };
  });
  return found;
}

export async function clearGlossary(): Promise<void> {
  const db = await openGlossary();
  await runRequest(db, STORE, "readwrite", (s) => s.clear());
}
