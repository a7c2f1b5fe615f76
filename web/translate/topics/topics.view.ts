// The topic picker with its offer bar, and the chips that suggest a dictionary's terms after
// a run. Everything that comes from Wikidata is set as text.

import { isAbortError } from "../../pipeline/index";
import { readStored, writeStored } from "../../ui/storage";
import type { MintOptions } from "./topic-mint";
import { topicStore, type IdbTopicPackStore } from "./topic-store";
import {
  EmptyTopicPackError,
  GENERAL_TOPIC,
  findTopic,
  loadTopic,
  saveTopic,
  topicAskKey,
  validatedTopics,
  type TopicEntry,
  type TopicPack,
} from "./topics";

export interface TopicPickerOptions {
  select: HTMLSelectElement;
  bar: HTMLElement;
  pair: () => { source: string; target: string };
  store?: Pick<IdbTopicPackStore, "get" | "save">;
  mint?: (options: MintOptions) => Promise<{ pack: TopicPack }>;
}

const grouped = (n: number) => n.toLocaleString();

/** Called, redraws the offer bar for the present pair; `dispose` removes the picker's listeners. */
export interface TopicPicker {
  (): Promise<void>;
  dispose(): void;
}

export function initTopicPicker(options: TopicPickerOptions): TopicPicker {
  const { select, bar, pair } = options;
  const store = options.store ?? topicStore;
  // The dictionary builder (and its Wikidata queries) loads with the first download.
  const mint = options.mint ?? (async (mintOptions: MintOptions) => (await import("./topic-mint")).mintTopicPack(mintOptions));
  const doc = bar.ownerDocument;
  let generation = 0;
  let download: AbortController | undefined;
  const listening = new AbortController();
  const { signal } = listening;

  const general = doc.createElement("option");
  general.value = GENERAL_TOPIC;
  general.textContent = "Topic: general";
  select.replaceChildren(general);
  for (const topic of validatedTopics()) {
    const option = doc.createElement("option");
    option.value = topic.id;
    option.textContent = `${topic.emoji} ${topic.label}`;
    select.append(option);
  }
  const stored = loadTopic();
  select.value = validatedTopics().some((t) => t.id === stored) ? stored : GENERAL_TOPIC;
  select.hidden = false;

  const button = (text: string) => {
    const made = doc.createElement("button");
    made.type = "button";
    made.className = "cb-btn cb-btn--sm";
    made.textContent = text;
    return made;
  };

  async function refresh(): Promise<void> {
    download?.abort();
    download = undefined;
    const mine = ++generation;
    bar.replaceChildren();
    const topic = findTopic(select.value);
    if (!topic || topic.id === GENERAL_TOPIC) return;
    const { source, target } = pair();
    if (source === "auto") {
      bar.textContent = "Choose a source language to get this dictionary — it is per language pair.";
      return;
    }
    const pack = await store.get(topic.id, source, target);
    if (mine !== generation) return;
    if (pack) {
      bar.textContent = `${topic.emoji} ${grouped(pack.entries.length)} ${topic.label} terms on this device — suggested when they appear in your text.`;
      return;
    }
    const askKey = topicAskKey(topic.id, source, target);
    if (readStored(askKey, "sessionStorage") === "1") return;

    const text = doc.createElement("span");
    text.textContent = `${topic.emoji} ${topic.label} dictionary — expert terms so ${topic.pitch}, suggested when they appear in your text. Free from Wikidata · downloads once, stays on this device, works offline. `;
    const get = button("Get dictionary");
    get.classList.add("cb-btn--primary");
    const later = button("Not now");
    bar.replaceChildren(text, get, later);

    later.addEventListener("click", () => {
      writeStored(askKey, "1", "sessionStorage");
      bar.replaceChildren();
    }, { signal });
    get.addEventListener("click", () => {
      get.disabled = true;
      later.disabled = true;
      const controller = new AbortController();
      download = controller;
      const started = generation;
      const current = () => started === generation;
      void mint({
        topic: topic.id,
        source,
        target,
        signal: controller.signal,
        onProgress: (p) => {
          if (!current()) return;
          text.textContent = `Getting ${topic.label.toLowerCase()} terms… ${p.rootLabel} ✓ · ${p.rootsDone}/${p.rootsTotal} · ${grouped(p.terms)} terms`;
        },
      })
        .then(async ({ pack: minted }) => {
          await store.save(minted);
          if (download === controller) download = undefined;
          if (current()) await refresh();
        })
        .catch((failure: unknown) => {
          if (download === controller) download = undefined;
          if (isAbortError(failure) || !current()) return;
          const message = (failure instanceof Error && failure.message) || "Download failed";
          text.textContent =
            failure instanceof EmptyTopicPackError ? `${message}. ` : `${message} — the dictionary needs the internet once. `;
          get.disabled = false;
          later.disabled = false;
        });
    }, { signal });
  }

  select.addEventListener("change", () => {
    saveTopic(select.value);
    void refresh();
  }, { signal });
  void refresh();
  return Object.assign(refresh, { dispose: () => listening.abort() });
}

export interface TopicChipHandlers {
  onUseHere: (entry: TopicEntry) => unknown;
  onAlways: (entry: TopicEntry) => unknown;
}

export function renderTopicChips(
  container: HTMLElement,
  topicName: string,
  suggestions: readonly TopicEntry[],
  handlers: TopicChipHandlers,
): void {
  const doc = container.ownerDocument;
  container.replaceChildren();
  if (suggestions.length === 0) return;
  const lead = doc.createElement("span");
  lead.textContent = `From the ${topicName} dictionary — use a term in this translation, or Always to translate it this way every time: `;
  container.append(lead);
  for (const entry of suggestions) {
    const chip = doc.createElement("span");
    chip.className = "topic-chip";
    const label = doc.createElement("span");
    label.textContent = `${entry.term} → ${entry.translation} `;
    if (entry.sub) label.title = `${topicName} dictionary · ${entry.sub}`;
    const useHere = doc.createElement("button");
    useHere.type = "button";
    useHere.className = "cb-btn cb-btn--sm";
    useHere.textContent = "Use here";
    useHere.title = "Enforce this term in the current translation only (all its occurrences). Nothing is saved.";
    const always = doc.createElement("button");
    always.type = "button";
    always.className = "cb-btn cb-btn--sm";
    always.textContent = "Always";
    always.title = "Add to your glossary for this language pair — applied verbatim from now on (Glossary tab manages it).";
    const mark = (text: string) => {
      const done = doc.createElement("span");
      done.textContent = text;
      useHere.replaceWith(done);
      always.remove();
    };
    useHere.addEventListener("click", () => {
      mark("✓ here");
      void handlers.onUseHere(entry);
    });
    always.addEventListener("click", () => {
      useHere.disabled = true;
      always.disabled = true;
      void (async () => handlers.onAlways(entry))().then(
        () => mark("✓ always"),
        () => {
          // Not saved: the user may try again.
          useHere.disabled = false;
          always.disabled = false;
        },
      );
    });
    chip.append(label, useHere, always);
    container.append(chip);
  }
}
