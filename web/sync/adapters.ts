// The two synced datasets as the sync sees them: records keyed by a stable key with their
// change time, and whether a record that arrived from the server fits its key.

import {
  deleteGlossaryEntry,
  glossaryKey,
  listGlossary,
  parseGlossaryKey,
  putGlossaryEntry,
  putHistory,
  readAllHistory,
  removeHistory,
  type GlossaryEntry,
  type HistoryEntry,
} from "../pipeline";
import type { SyncRecord } from "./envelope";

export interface SyncAdapter {
  name: string;
  read(): Promise<Record<string, SyncRecord>>;
  upsert(key: string, value: unknown): Promise<void>;
  removeKey(key: string): Promise<void>;
  /** False for a record whose value does not belong under its key in this dataset. */
  accepts(key: string, value: unknown): boolean;
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);
const optionalString = (value: unknown) => value === undefined || typeof value === "string";

export function validHistoryRecord(key: string, value: unknown): value is HistoryEntry {
  return (
    isObject(value) &&
    value.id === key &&
    typeof value.ts === "number" &&
    typeof value.source === "string" &&
    typeof value.target === "string" &&
    typeof value.sourceText === "string" &&
    typeof value.resultText === "string"
  );
}

export function validGlossaryRecord(key: string, value: unknown): value is GlossaryEntry {
  return (
    isObject(value) &&
    typeof value.term === "string" &&
    typeof value.translation === "string" &&
    optionalString(value.pair) &&
    optionalString(value.project) &&
    glossaryKey(value.term, value.pair as string | undefined, value.project as string | undefined) === key
  );
}

export const HISTORY_SYNC_LIMIT = 10000;

export function historySyncAdapter(): SyncAdapter {
  return {
    name: "history",
    async read() {
      // A failing store fails the sync: an empty read would turn every seen key into a deletion.
      const entries = (await readAllHistory()).slice(0, HISTORY_SYNC_LIMIT);
      const records: Record<string, SyncRecord> = {};
      for (const entry of entries) {
        records[entry.id] = {
          u: typeof entry.updatedAt === "number" ? entry.updatedAt : entry.ts,
          v: { ...entry, tier: entry.tier ?? "best", provenance: entry.provenance ?? "device" },
        };
      }
      return records;
    },
    upsert: (_key, value) => putHistory(value as HistoryEntry),
    async removeKey(key) {
      try {
        await removeHistory(key);
      } catch {
        // already gone here is the same outcome
      }
    },
    accepts: validHistoryRecord,
  };
}

export function glossarySyncAdapter(): SyncAdapter {
  return {
    name: "glossary",
    async read() {
      const records: Record<string, SyncRecord> = {};
      for (const entry of await listGlossary()) {
        records[glossaryKey(entry.term, entry.pair, entry.project)] = { u: entry.updatedAt ?? 0, v: entry };
      }
      return records;
    },
    upsert: (_key, value) => putGlossaryEntry(value as GlossaryEntry),
    async removeKey(key) {
      const { term, pair, project } = parseGlossaryKey(key);
      await deleteGlossaryEntry(term, pair, project);
    },
    accepts: validGlossaryRecord,
  };
}
