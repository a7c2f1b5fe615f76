// The subjects a topic dictionary can be built for, each from a few Wikidata roots, and the
// chosen topic kept in local storage.

import { readStored, writeStored } from "./prefs";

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

/** "general" is no topic: no dictionary. */
export const GENERAL_TOPIC = "general";

const root = (id: string, mode: TopicRootMode, label: string): TopicRoot => ({ id, mode, label });
const S = "subclasses";
const I = "instances";

export const TOPICS: readonly Topic[] = [
  {
    id: "medical",
    label: "Medical",
    emoji: "🩺",
    pitch: "diseases, medicines and anatomy translate precisely",
    validated: true,
    roots: [
      root("Q12136", S, "Diseases"),
      root("P2175", "property", "Medicines"),
      root("Q4936952", S, "Anatomy"),
      root("Q169872", S, "Symptoms"),
      root("Q796194", S, "Procedures"),
    ],
  },
  {
    id: "legal",
    label: "Legal",
    emoji: "⚖️",
    pitch: "contracts, offences and court language translate precisely",
    validated: true,
    roots: [root("Q2135465", I, "Legal concepts"), root("Q83267", S, "Offences")],
  },
  {
    id: "it",
    label: "IT & Software",
    emoji: "💻",
    pitch: "technical and software terms translate precisely",
    validated: true,
    roots: [
      root("Q9143", I, "Programming languages"),
      root("Q235557", I, "File formats"),
      root("Q21198", S, "Computing"),
      root("Q3966", S, "Hardware"),
    ],
  },
  {
    id: "finance",
    label: "Business & Finance",
    emoji: "📈",
    pitch: "financial and business terms translate precisely",
    validated: true,
    roots: [
      root("Q8142", I, "Currencies"),
      root("Q29028649", I, "Economic concepts"),
      root("Q1166072", S, "Financial instruments"),
      root("Q8161", S, "Taxes"),
      root("Q43183", S, "Insurance"),
      root("Q22687", S, "Banking"),
      root("Q43015", S, "Finance fields"),
    ],
  },
  {
    id: "travel",
    label: "Travel",
    emoji: "✈️",
    pitch: "transport, stays and sights translate precisely",
    validated: true,
    roots: [
      root("Q376799", S, "Transport infrastructure"),
      root("Q271669", S, "Landforms & sights"),
      root("Q334166", S, "Modes of transport"),
      root("Q27686", S, "Accommodation"),
    ],
  },
  {
    id: "food",
    label: "Food & Cooking",
    emoji: "🍜",
    pitch: "dishes, ingredients and techniques translate precisely",
    validated: true,
    roots: [root("Q746549", S, "Dishes"), root("Q10675206", S, "Ingredients"), root("Q1039303", S, "Techniques")],
  },
  {
    id: "science",
    label: "Science",
    emoji: "🔬",
    pitch: "scientific terms translate precisely",
    validated: true,
    roots: [root("Q107715", S, "Physical quantities"), root("Q7946", S, "Minerals")],
  },
  {
    id: "music",
    label: "Music",
    emoji: "🎵",
    pitch: "instruments and genres translate precisely",
    validated: true,
    roots: [root("Q34379", S, "Instruments"), root("Q188451", I, "Genres")],
  },
  {
    id: "sports",
    label: "Sports",
    emoji: "🏅",
    pitch: "sports and disciplines translate precisely",
    validated: true,
    roots: [root("Q349", S, "Sports")],
  },
  {
    id: "math",
    label: "Mathematics",
    emoji: "➗",
    pitch: "mathematical terms translate precisely",
    validated: true,
    roots: [root("Q24034552", I, "Mathematical concepts")],
  },
  {
    id: "education",
    label: "Education",
    emoji: "🎓",
    pitch: "academic fields and degrees translate precisely",
    validated: true,
    roots: [root("Q11862829", I, "Academic disciplines"), root("Q189533", S, "Degrees")],
  },
  {
    id: "politics",
    label: "Politics & Ideas",
    emoji: "🏛️",
    pitch: "political and ideological terms translate precisely",
    validated: true,
    roots: [root("Q7257", S, "Ideologies")],
  },
  {
    id: "engineering",
    label: "Engineering",
    emoji: "⚙️",
    pitch: "technical and mechanical terms translate precisely",
    validated: true,
    roots: [root("Q11653", S, "Electronic components"), root("Q134574", S, "Pumps & compressors")],
  },
  {
    id: "automotive",
    label: "Automotive",
    emoji: "🚗",
    pitch: "vehicle and mechanic terms translate precisely",
    validated: false,
    roots: [root("Q193498", S, "Auto parts"), root("Q42889", S, "Vehicles")],
  },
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
