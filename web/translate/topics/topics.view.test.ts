// @vitest-environment jsdom
// The offer bar and the chips with a store and a build the test controls.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { MintOptions, MintProgress } from "./topic-mint";
import { EmptyTopicPackError, type TopicPack } from "./topics";
import { initTopicPicker, renderTopicChips } from "./topics.view";

const pack = (topic: string, pair: string, n: number): TopicPack => ({
  format: 1,
  topic,
  pair,
  source: "wikidata",
  snapshot: "2026-01-01",
  entries: Array.from({ length: n }, (_, i) => ({ term: `t${i}`, translation: `u${i}` })),
});

interface Build {
  options: MintOptions;
  resolve: (pack: TopicPack) => void;
  reject: (error: unknown) => void;
}

let select: HTMLSelectElement;
let bar: HTMLElement;
let languages: { source: string; target: string };
let saved: Map<string, TopicPack>;
let builds: Build[];
let refresh: () => Promise<void>;

function setUp(stored: TopicPack[] = [], saveFails = false) {
  document.body.innerHTML = `<select id="topic" hidden></select><p id="topic-ask"></p>`;
  select = document.getElementById("topic") as HTMLSelectElement;
  bar = document.getElementById("topic-ask")!;
  saved = new Map(stored.map((p) => [`${p.topic}.${p.pair}`, p]));
  builds = [];
  refresh = initTopicPicker({
    select,
    bar,
    pair: () => languages,
    store: {
      get: async (topic, source, target) => saved.get(`${topic}.${source}>${target}`),
      save: async (p) => {
        if (saveFails) throw new Error("disk full");
        saved.set(`${p.topic}.${p.pair}`, p);
      },
    },
    mint: (options) =>
      new Promise((resolve, reject) => {
        builds.push({ options, resolve: (p) => resolve({ pack: p }), reject });
      }),
  });
}

const buttons = () => Array.from(bar.querySelectorAll("button"));
const button = (text: string) => buttons().find((b) => b.textContent === text)!;
// The test's store answers at once, so every handler the page queued has run after one task.
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const choose = async (topic: string) => {
  select.value = topic;
  select.dispatchEvent(new Event("change"));
  await settled();
};
const barSays = (text: string) => vi.waitUntil(() => bar.textContent?.includes(text));

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  languages = { source: "eng_Latn", target: "deu_Latn" };
});

describe("topic picker and offer bar", () => {
  it("lists general and the validated topics and keeps the choice", async () => {
    localStorage.setItem("parlowen.app.topic", "automotive");
    setUp();
    expect(select.hidden).toBe(false);
    expect(select.value).toBe("general");
    const options = Array.from(select.options).map((o) => [o.value, o.textContent]);
    expect(options[0]).toEqual(["general", "Topic: general"]);
    expect(options[1]).toEqual(["medical", "🩺 Medical"]);
    expect(options.map(([v]) => v)).not.toContain("automotive");
    expect(options.length).toBe(14);
    await choose("legal");
    expect(localStorage.getItem("parlowen.app.topic")).toBe("legal");
    setUp();
    expect(select.value).toBe("legal");
  });

  it("asks for a source language instead of offering for auto-detect", async () => {
    languages = { source: "auto", target: "deu_Latn" };
    setUp();
    await choose("medical");
    expect(bar.textContent).toBe("Choose a source language to get this dictionary — it is per language pair.");
    languages = { source: "eng_Latn", target: "deu_Latn" };
    await refresh();
    expect(bar.textContent).toContain("🩺 Medical dictionary — expert terms so diseases, medicines and anatomy translate precisely");
    expect(buttons().map((b) => b.textContent)).toEqual(["Get dictionary", "Not now"]);
  });

  it("shows the stored dictionary's size", async () => {
    setUp([pack("legal", "eng_Latn>deu_Latn", 1234)]);
    await choose("legal");
    expect(bar.textContent).toBe(`⚖️ ${(1234).toLocaleString()} Legal terms on this device — suggested when they appear in your text.`);
  });

  it("hides a declined offer for that topic and pair only", async () => {
    setUp();
    await choose("medical");
    button("Not now").click();
    expect(bar.textContent).toBe("");
    expect(sessionStorage.getItem("parlowen.app.topic-ask.medical.eng_Latn>deu_Latn")).toBe("1");
    await refresh();
    expect(bar.textContent).toBe("");
    languages = { source: "eng_Latn", target: "fra_Latn" };
    await refresh();
    expect(bar.textContent).toContain("Medical dictionary");
  });

  it("downloads with progress, saves, and then shows the stored dictionary", async () => {
    setUp();
    await choose("medical");
    button("Get dictionary").click();
    expect(buttons().every((b) => b.disabled)).toBe(true);
    expect(builds[0].options).toMatchObject({ topic: "medical", source: "eng_Latn", target: "deu_Latn" });
    const progress: MintProgress = { rootLabel: "Diseases", rootsDone: 1, rootsTotal: 5, terms: 2500 };
    builds[0].options.onProgress?.(progress);
    expect(bar.textContent).toContain(`Getting medical terms… Diseases ✓ · 1/5 · ${(2500).toLocaleString()} terms`);
    builds[0].resolve(pack("medical", "eng_Latn>deu_Latn", 3));
    await barSays("3 Medical terms on this device");
    expect(saved.has("medical.eng_Latn>deu_Latn")).toBe(true);
  });

  it.each([
    ["a service failure", new Error("Wikidata answered 503 — try again in a moment"), false, "Wikidata answered 503 — try again in a moment — the dictionary needs the internet once. "],
    ["a failure without a message", "offline", false, "Download failed — the dictionary needs the internet once. "],
    ["an empty dictionary", new EmptyTopicPackError("Wikidata has no Medical terms for English → German"), false, "Wikidata has no Medical terms for English → German. "],
    ["a failed save", undefined, true, "disk full — the dictionary needs the internet once. "],
  ])("reports %s and offers again", async (_name, failure, saveFails, text) => {
    setUp([], saveFails);
    await choose("medical");
    button("Get dictionary").click();
    if (failure === undefined) builds[0].resolve(pack("medical", "eng_Latn>deu_Latn", 3));
    else builds[0].reject(failure);
    await vi.waitUntil(() => !button("Get dictionary").disabled);
    expect(bar.querySelector("span")?.textContent).toBe(text);
    expect(button("Not now").disabled).toBe(false);
  });

  it("aborts a download when the topic changes and drops its late results", async () => {
    setUp();
    await choose("medical");
    button("Get dictionary").click();
    const first = builds[0];
    await choose("legal");
    expect((first.options.signal as AbortSignal).aborted).toBe(true);
    first.options.onProgress?.({ rootLabel: "Diseases", rootsDone: 1, rootsTotal: 5, terms: 9 });
    first.reject(new Error("late failure"));
    await settled();
    expect(bar.textContent).toContain("⚖️ Legal dictionary");
    expect(bar.textContent).not.toContain("Diseases");
    expect(bar.textContent).not.toContain("late failure");
  });
});

describe("topic chips", () => {
  const suggestions = [
    { term: "fever", translation: "Fieber", sub: "Symptoms" },
    { term: "<img src=x onerror=alert(1)>", translation: "<b>bold</b>" },
  ];

  it("offers each term with its sub-topic, as text", () => {
    document.body.innerHTML = `<div id="chips"></div>`;
    const chips = document.getElementById("chips")!;
    renderTopicChips(chips, "🩺 Medical", suggestions, { onUseHere: () => {}, onAlways: () => {} });
    expect(chips.firstElementChild?.textContent).toBe(
      "From the 🩺 Medical dictionary — use a term in this translation, or Always to translate it this way every time: ",
    );
    const rendered = Array.from(chips.querySelectorAll(".topic-chip"));
    expect(rendered.map((c) => c.firstElementChild?.textContent)).toEqual([
      "fever → Fieber ",
      "<img src=x onerror=alert(1)> → <b>bold</b> ",
    ]);
    expect((rendered[0].firstElementChild as HTMLElement).title).toBe("🩺 Medical dictionary · Symptoms");
    expect((rendered[1].firstElementChild as HTMLElement).title).toBe("");
    expect(chips.querySelector("img, b")).toBeNull();
    renderTopicChips(chips, "🩺 Medical", [], { onUseHere: () => {}, onAlways: () => {} });
    expect(chips.childElementCount).toBe(0);
  });

  it("marks a term used here at once and a term saved only once it is saved", async () => {
    document.body.innerHTML = `<div id="chips"></div>`;
    const chips = document.getElementById("chips")!;
    const onUseHere = vi.fn();
    let save!: { resolve: () => void; reject: (e: unknown) => void };
    const onAlways = vi.fn(() => new Promise<void>((resolve, reject) => (save = { resolve, reject })));
    renderTopicChips(chips, "topic", suggestions, { onUseHere, onAlways });
    const [first, second] = Array.from(chips.querySelectorAll(".topic-chip"));
    (first.querySelector("button") as HTMLButtonElement).click();
    expect(onUseHere).toHaveBeenCalledWith(suggestions[0]);
    expect(first.textContent).toBe("fever → Fieber ✓ here");

    const always = () => Array.from(second.querySelectorAll("button"));
    always()[1].click();
    expect(always().every((b) => b.disabled)).toBe(true);
    save.reject(new Error("quota"));
    await vi.waitUntil(() => always().every((b) => !b.disabled));
    always()[1].click();
    save.resolve();
    await vi.waitUntil(() => second.querySelector("button") === null);
    expect(second.textContent?.endsWith("✓ always")).toBe(true);
    expect(onAlways).toHaveBeenCalledTimes(2);
  });
});
