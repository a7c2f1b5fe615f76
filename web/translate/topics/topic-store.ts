// Topic dictionaries on this device, one IndexedDB record per topic and language pair.

import { indexedDbFactory, openDatabase, runRequest, type IdbDatabase, type IdbFactory } from "../../pipeline/index";
import { GENERAL_TOPIC, topicPackKey, type TopicEntry, type TopicPack } from "./topics";

export const TOPIC_DB_NAME = "parlowen-topic-packs-v1";
const DB_VERSION = 1;
const STORE = "packs";

/**
 * Only the fields a pack is used by survive a read, and only entries whose term and
 * translation are text: a record written by anything else never reaches the page as markup
 * or breaks spotting.
 */
function readPack(record: unknown): TopicPack | undefined {
  if (record === null || typeof record !== "object") return undefined;
  const pack = (record as { pack?: unknown }).pack;
  if (pack === null || typeof pack !== "object") return undefined;
  const raw = pack as Partial<Record<keyof TopicPack, unknown>>;
  if (raw.format !== 1 || !Array.isArray(raw.entries)) return undefined;
  const entries: TopicEntry[] = [];
  for (const item of raw.entries as unknown[]) {
    if (item === null || typeof item !== "object") continue;
    const { term, translation, sub } = item as Record<string, unknown>;
    if (typeof term !== "string" || typeof translation !== "string") continue;
    entries.push(typeof sub === "string" ? { term, translation, sub } : { term, translation });
  }
  return {
    format: 1,
    topic: typeof raw.topic === "string" ? raw.topic : "",
    pair: typeof raw.pair === "string" ? raw.pair : "",
    source: "wikidata",
    snapshot: typeof raw.snapshot === "string" ? raw.snapshot : "",
    entries,
  };
}

export class IdbTopicPackStore {
  private opening: Promise<IdbDatabase> | undefined;

  /** `factory` defaults to the page's IndexedDB, looked up when the store first opens. */
  constructor(private readonly factory?: IdbFactory) {}

  private open(): Promise<IdbDatabase> {
    if (this.opening) return this.opening;
    const factory = this.factory ?? indexedDbFactory();
    if (!factory) return Promise.reject(new Error("IdbTopicPackStore: no IndexedDB in this environment"));
    const opening = openDatabase(
      factory,
      TOPIC_DB_NAME,
      DB_VERSION,
      (db) => {
        if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: "k" });
      },
      "IndexedDB open failed",
    ).then((db) => {
      // Another page upgrading the database closes this connection; the next call opens anew.
      db.onversionchange = () => {
        db.close();
        if (this.opening === opening) this.opening = undefined;
      };
      return db;
    });
    this.opening = opening;
    opening.catch(() => {
      if (this.opening === opening) this.opening = undefined;
    });
    return opening;
  }

  /** The stored pack, or none; a storage failure also gives none. */
  async get(topic: string, source: string, target: string): Promise<TopicPack | undefined> {
    if (!topic || topic === GENERAL_TOPIC || source === "auto") return undefined;
    try {
      const db = await this.open();
      const record = await runRequest(db, STORE, "readonly", (s) => s.get(topicPackKey(topic, source, target)));
      return readPack(record);
    } catch {
      return undefined;
    }
  }

  async save(pack: TopicPack): Promise<void> {
    const split = pack.pair.indexOf(">");
    if (split < 0) throw new Error(`Not a language pair: ${JSON.stringify(pack.pair)}`);
    const db = await this.open();
    const k = topicPackKey(pack.topic, pack.pair.slice(0, split), pack.pair.slice(split + 1));
    await runRequest(db, STORE, "readwrite", (s) => s.put({ k, pack }));
  }
}

/** The main window's one store. */
export const topicStore = new IdbTopicPackStore();

export const getTopicPack = (topic: string, source: string, target: string) => topicStore.get(topic, source, target);
