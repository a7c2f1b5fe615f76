// The subjects a topic dictionary can be built for, each from a few Wikidata roots, and the
// chosen topic kept in local storage.

import { readStored, writeStored } from "../../ui/storage";

export type TopicRootMode = "instances" | "subclasses" | "property";

export interface TopicRoot {
  /** A Wikidata item (Q…) or, for "property", a property (P…). */
  id: string;
  mode: TopicRootMode;
  label: string;
}

export interface Topic {
  id: string;
  label: string;
  emoji: string;
  pitch: string;
  validated: boolean;
  roots: readonly TopicRoot[];
}

export interface TopicEntry {
  term: string;
  translation: string;
  /** The label of the root the entry came from. */
  sub?: string;
}

export interface TopicPack {
  format: 1;
  topic: string;
  /** "<source>><target>" in FLORES codes. */
  pair: string;
  source: "wikidata";
  /** The build date, YYYY-MM-DD in UTC. */
  snapshot: string;
  entries: TopicEntry[];
}

/** A build that ran through but found nothing worth keeping for the pair. */
export class EmptyTopicPackError extends Error {
  override name = "EmptyTopicPackError";
}

/** "general" is no topic: no dictionary. */
export const GENERAL_TOPIC = "general";

const root = (id: string, mode: TopicRootMode, label: string): TopicRoot => ({ id, mode, label });
const S = "subclasses";
const I = "instances";

// Every pitch says which terms the topic's dictionary keeps precise.
const topic = (
  id: string,
  label: string,
  emoji: string,
  terms: string,
  roots: readonly TopicRoot[],
  validated = true,
): Topic => ({ id, label, emoji, pitch: `${terms} translate precisely`, validated, roots });

export const TOPICS: readonly Topic[] = [
  topic("medical", "Medical", "🩺", "diseases, medicines and anatomy", [
    root("Q12136", S, "Diseases"),
    root("P2175", "property", "Medicines"),
    root("Q4936952", S, "Anatomy"),
    root("Q169872", S, "Symptoms"),
    root("Q796194", S, "Procedures"),
  ]),
  topic("legal", "Legal", "⚖️", "contracts, offences and court language", [
    root("Q2135465", I, "Legal concepts"),
    root("Q83267", S, "Offences"),
  ]),
  topic("it", "IT & Software", "💻", "technical and software terms", [
    root("Q9143", I, "Programming languages"),
    root("Q235557", I, "File formats"),
    root("Q21198", S, "Computing"),
    root("Q3966", S, "Hardware"),
  ]),
  topic("finance", "Business & Finance", "📈", "financial and business terms", [
    root("Q8142", I, "Currencies"),
    root("Q29028649", I, "Economic concepts"),
    root("Q1166072", S, "Financial instruments"),
    root("Q8161", S, "Taxes"),
    root("Q43183", S, "Insurance"),
    root("Q22687", S, "Banking"),
    root("Q43015", S, "Finance fields"),
  ]),
  topic("travel", "Travel", "✈️", "transport, stays and sights", [
    root("Q376799", S, "Transport infrastructure"),
    root("Q271669", S, "Landforms & sights"),
    root("Q334166", S, "Modes of transport"),
    root("Q27686", S, "Accommodation"),
  ]),
  topic("food", "Food & Cooking", "🍜", "dishes, ingredients and techniques", [
    root("Q746549", S, "Dishes"),
    root("Q10675206", S, "Ingredients"),
    root("Q1039303", S, "Techniques"),
  ]),
  topic("science", "Science", "🔬", "scientific terms", [
    root("Q107715", S, "Physical quantities"),
    root("Q7946", S, "Minerals"),
  ]),
  topic("music", "Music", "🎵", "instruments and genres", [
    root("Q34379", S, "Instruments"),
    root("Q188451", I, "Genres"),
  ]),
  topic("sports", "Sports", "🏅", "sports and disciplines", [root("Q349", S, "Sports")]),
  topic("math", "Mathematics", "➗", "mathematical terms", [root("Q24034552", I, "Mathematical concepts")]),
  topic("education", "Education", "🎓", "academic fields and degrees", [
    root("Q11862829", I, "Academic disciplines"),
    root("Q189533", S, "Degrees"),
  ]),
  topic("politics", "Politics & Ideas", "🏛️", "political and ideological terms", [root("Q7257", S, "Ideologies")]),
  topic("engineering", "Engineering", "⚙️", "technical and mechanical terms", [
    root("Q11653", S, "Electronic components"),
    root("Q134574", S, "Pumps & compressors"),
  ]),
  topic("automotive", "Automotive", "🚗", "vehicle and mechanic terms", [
    root("Q193498", S, "Auto parts"),
    root("Q42889", S, "Vehicles"),
  ], false),
];

export function findTopic(id: string): Topic | undefined {
  return TOPICS.find((t) => t.id === id);
}

export function validatedTopics(): Topic[] {
  return TOPICS.filter((t) => t.validated);
}

export function topicPackKey(topic: string, source: string, target: string): string {
  return `${topic}.${source}-${target}.json`;
}

export const TOPIC_KEY = "parlowen.app.topic";

/** The session key of a declined offer for one topic and pair. */
export function topicAskKey(topic: string, source: string, target: string): string {
  return `parlowen.app.topic-ask.${topic}.${source}>${target}`;
}

export function loadTopic(): string {
  return readStored(TOPIC_KEY) ?? GENERAL_TOPIC;
}

export function saveTopic(id: string): void {
  writeStored(TOPIC_KEY, id);
}
