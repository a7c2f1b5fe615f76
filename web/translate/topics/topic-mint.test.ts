import { describe, expect, it } from "vitest";
import { filterTopicRows, mintTopicPack, stripParenthetical, type MintProgress } from "./topic-mint";
import { EmptyTopicPackError } from "./topics";
import type { QueryFetch, TopicRow } from "./topic-query";

const LATIN_TO_GERMAN = { sourceScript: "Latn", targetScript: "Latn", targetTag: "de" };

describe("row filter", () => {
  it.each([
    ["aspirin (drug)", "aspirin"],
    ["  Tennis（Sport） ", "Tennis"],
    ["cell (biology)", "cell"],
    ["x (a (b))", "x (a (b))"],
    ["(only)", ""],
    ["one (a) two", "one (a) two"],
    ["two (a) (b)", "two (a)"],
  ])("cleans %j to %j", (text, cleaned) => {
    expect(stripParenthetical(text)).toBe(cleaned);
  });

  it.each<[string, TopicRow, typeof LATIN_TO_GERMAN, string]>([
    ["short term", { term: "a", translation: "Aa" }, LATIN_TO_GERMAN, "short"],
    ["short translation once cleaned", { term: "axis", translation: "X (Achse)" }, LATIN_TO_GERMAN, "short"],
    ["identical ignoring case", { term: "aspirin (drug)", translation: "Aspirin" }, LATIN_TO_GERMAN, "identical"],
    ["term in another script", { term: "теннис", translation: "Tennis-Spiel" }, LATIN_TO_GERMAN, "scriptTerm"],
    [
      "translation in another script",
      { term: "tennis", translation: "テニス" },
      LATIN_TO_GERMAN,
      "scriptTranslation",
    ],
    ["translation copies the English label", { term: "Tennis", translation: "Lawn tennis", en: " lawn TENNIS " }, { ...LATIN_TO_GERMAN, sourceScript: "Latn" }, "enCopy"],
  ])("drops a row: %s", (_name, row, scripts, reason) => {
    const { kept, report } = filterTopicRows([row], scripts, new Set());
    expect(kept).toEqual([]);
    expect(report.kept).toBe(0);
    expect(Object.entries(report.dropped).filter(([, n]) => n > 0)).toEqual([[reason, 1]]);
  });

  it("keeps an English copy when the target is English", () => {
    const { kept } = filterTopicRows(
      [{ term: "Tennis-Sport", translation: "lawn tennis", en: "lawn tennis" }],
      { sourceScript: "Latn", targetScript: "Latn", targetTag: "en" },
      new Set(),
    );
    expect(kept).toEqual([{ term: "Tennis-Sport", translation: "lawn tennis" }]);
  });

  it("lets a term in once across calls that share the seen terms", () => {
    const seen = new Set<string>();
    const first = filterTopicRows([{ term: "tennis (sport)", translation: "Tennis-Spiel" }], LATIN_TO_GERMAN, seen);
    const second = filterTopicRows(
      [
        { term: "tennis", translation: "Tennisspiel" },
        { term: "golf", translation: "Golfspiel" },
      ],
      LATIN_TO_GERMAN,
      seen,
    );
    expect(first.kept).toEqual([{ term: "tennis", translation: "Tennis-Spiel" }]);
    expect(second.kept).toEqual([{ term: "golf", translation: "Golfspiel" }]);
    expect(second.report).toMatchObject({ kept: 1, dropped: { duplicate: 1 } });
  });
});

/** A query service whose pages the test lays out per root id: sizes of the pages in order. */
function service(pages: Record<string, (number | "fail")[]>) {
  const requests: { root: string; limit: number; offset: number }[] = [];
  const waits: number[] = [];
  const served = new Map<string, number>();
  const fetchFn: QueryFetch = async (url) => {
    const query = new URL(url).searchParams.get("query") ?? "";
    const root = /wd:(Q\d+)|wdt:(P\d+) \[\]/.exec(query)!;
    const id = root[1] ?? root[2];
    const [, limit, offset] = /LIMIT (\d+) OFFSET (\d+)$/.exec(query)!.map(Number);
    requests.push({ root: id, limit, offset });
    const n = served.get(id) ?? 0;
    served.set(id, n + 1);
    const size = pages[id]?.[n] ?? 0;
    if (size === "fail") return { status: 503, json: async () => ({}) };
    const bindings = Array.from({ length: size }, (_, i) => ({
      term: { value: `${id} term ${offset + i}` },
      translation: { value: `${id} Begriff ${offset + i}` },
    }));
    // A row without a translation is neither kept nor counted.
    bindings.push({ term: { value: `${id} lonely ${offset}` } } as (typeof bindings)[number]);
    return { status: 200, json: async () => ({ results: { bindings } }) };
  };
  return {
    requests,
    waits,
    options: {
      fetchFn,
      endpoint: "http://stand-in.test/sparql",
      pageSize: 4,
      sleep: async (ms: number) => {
        waits.push(ms);
      },
      date: new Date("2026-03-04T23:59:00Z"),
    },
  };
}

describe("mintTopicPack", () => {
  it("walks every root page by page, pausing between pages and roots, and reports each root", async () => {
    // "music" has two roots: Q34379 (instruments), Q188451 (genres).
    const s = service({ Q34379: [3], Q188451: [3, 2] });
    const progress: MintProgress[] = [];
    const { pack, report } = await mintTopicPack({
      topic: "music",
      source: "eng_Latn",
      target: "deu_Latn",
      onProgress: (p) => progress.push(p),
      ...s.options,
    });
    // Each page holds one extra row without a translation, so a page of 3 answers 4 rows.
    expect(s.requests).toEqual([
      { root: "Q34379", limit: 4, offset: 0 },
      { root: "Q34379", limit: 4, offset: 4 },
      { root: "Q188451", limit: 4, offset: 0 },
      { root: "Q188451", limit: 4, offset: 4 },
    ]);
    expect(s.waits).toEqual([1000, 1000, 1000]);
    expect(progress).toEqual([
      { rootLabel: "Instruments", rootsDone: 1, rootsTotal: 2, terms: 3 },
      { rootLabel: "Genres", rootsDone: 2, rootsTotal: 2, terms: 8 },
    ]);
    expect(pack).toMatchObject({ format: 1, topic: "music", pair: "eng_Latn>deu_Latn", source: "wikidata", snapshot: "2026-03-04" });
    expect(pack.entries.slice(0, 2)).toEqual([
      { term: "Q34379 term 0", translation: "Q34379 Begriff 0", sub: "Instruments" },
      { term: "Q34379 term 1", translation: "Q34379 Begriff 1", sub: "Instruments" },
    ]);
    expect(pack.entries.at(-1)).toEqual({ term: "Q188451 term 5", translation: "Q188451 Begriff 5", sub: "Genres" });
    expect(report.kept).toBe(8);
  });

  it("ends the build when a small page keeps failing", async () => {
    const s = service({ Q349: ["fail", "fail"] });
    await expect(mintTopicPack({ topic: "sports", source: "eng_Latn", target: "deu_Latn", ...s.options })).rejects.toThrow(
      "Wikidata answered 503",
    );
    expect(s.requests.length).toBe(2);
  });

  it("does not answer an empty pack as a finished build", async () => {
    const s = service({ Q349: [0] });
    await expect(mintTopicPack({ topic: "sports", source: "eng_Latn", target: "deu_Latn", ...s.options })).rejects.toBeInstanceOf(
      EmptyTopicPackError,
    );
  });

  it.each([
    ["nonsense", 'Unknown topic "nonsense"'],
    ["automotive", 'Topic "automotive" is not validated for minting yet'],
  ])("refuses the topic %j", async (topic, message) => {
    const s = service({});
    await expect(mintTopicPack({ topic, source: "eng_Latn", target: "deu_Latn", ...s.options })).rejects.toThrow(message);
    expect(s.requests).toEqual([]);
  });

  it("stops before the next page once cancelled", async () => {
    const controller = new AbortController();
    const s = service({ Q349: [4, 4, 4] });
    const fetchFn = s.options.fetchFn;
    s.options.fetchFn = async (url, init) => {
      const answer = await fetchFn(url, init);
      controller.abort();
      return answer;
    };
    const failure = await mintTopicPack({
      topic: "sports",
      source: "eng_Latn",
      target: "deu_Latn",
      signal: controller.signal,
      ...s.options,
    }).catch((e: unknown) => e);
    expect(failure).toMatchObject({ name: "AbortError", message: "Mint cancelled" });
    expect(s.requests.length).toBe(1);
  });
});
