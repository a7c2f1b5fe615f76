import { describe, expect, it } from "vitest";
import {
  TOPIC_QUERY_HEADERS,
  buildTopicQuery,
  fetchTopicPage,
  fetchTopicRows,
  fetchTopicRowsRetry,
  topicRootPattern,
  type QueryContext,
  type QueryFetch,
} from "./topic-query";
import type { TopicRoot } from "./topics";

const SPORTS: TopicRoot = { id: "Q349", mode: "subclasses", label: "Sports" };

/** A query service the test scripts: `answer` decides each request from its limit and offset. */
function service(answer: (page: { limit: number; offset: number }) => { status: number; body?: unknown } | Error) {
  const requests: { url: string; limit: number; offset: number; headers: Record<string, string> }[] = [];
  const waits: number[] = [];
  const fetchFn: QueryFetch = async (url, init) => {
    const query = new URL(url).searchParams.get("query") ?? "";
    const [, limit, offset] = /LIMIT (\d+) OFFSET (\d+)$/.exec(query)!.map(Number);
    requests.push({ url, limit, offset, headers: init.headers });
    const reply = answer({ limit, offset });
    if (reply instanceof Error) throw reply;
    return { status: reply.status, json: async () => reply.body };
  };
  const context: QueryContext = {
    endpoint: "http://stand-in.test/sparql",
    fetchFn,
    sleep: async (ms) => {
      waits.push(ms);
    },
  };
  return { requests, waits, context, pages: () => requests.map((r) => [r.limit, r.offset]) };
}

const bindings = (n: number, from = 0) => ({
  results: {
    bindings: Array.from({ length: n }, (_, i) => ({
      term: { type: "literal", value: `term ${from + i}` },
      translation: { type: "literal", value: `Begriff ${from + i}` },
    })),
  },
});

describe("topic query", () => {
  it.each([
    [{ id: "Q12136", mode: "subclasses" }, "?i wdt:P279* wd:Q12136 ."],
    [{ id: "Q9143", mode: "instances" }, "?i wdt:P31 wd:Q9143 ."],
    [{ id: "P2175", mode: "property" }, "?i wdt:P2175 [] ."],
  ] as const)("root %j gives %j", (root, pattern) => {
    expect(topicRootPattern({ ...root, label: "x" })).toBe(pattern);
  });

  it("selects labels in both languages with the English one alongside", () => {
    expect(buildTopicQuery(SPORTS, "de", "fr", 2000, 4000)).toBe(
      'SELECT DISTINCT ?term ?translation ?en WHERE { ?i wdt:P279* wd:Q349 . ' +
        '?i rdfs:label ?term FILTER(LCASE(LANG(?term))="de") . ' +
        '?i rdfs:label ?translation FILTER(LCASE(LANG(?translation))="fr") . ' +
        'OPTIONAL { ?i rdfs:label ?en FILTER(LANG(?en)="en") } } LIMIT 2000 OFFSET 4000',
    );
  });

  it("leaves the English label out when the target is English", () => {
    const query = buildTopicQuery(SPORTS, "de", "en", 10, 0);
    expect(query).not.toContain("OPTIONAL");
    expect(query).toContain('FILTER(LCASE(LANG(?translation))="en") . } LIMIT 10 OFFSET 0');
  });

  it("compares lower-cased tags, as Wikidata writes them", () => {
    const query = buildTopicQuery(SPORTS, "zh-Hant", "en", 10, 0);
    expect(query).toContain('FILTER(LCASE(LANG(?term))="zh-hant")');
    expect(query).not.toContain("zh-Hant");
  });

  it.each([
    ["an item id with more than digits", { ...SPORTS, id: "Q349 } ; DROP" }, "de", "fr"],
    ["a property id in an item root", { ...SPORTS, id: "P31" }, "de", "fr"],
    ["an item id in a property root", { ...SPORTS, mode: "property" }, "de", "fr"],
    ["an unknown mode", { ...SPORTS, mode: "all" }, "de", "fr"],
    ["a tag with a quote", SPORTS, 'de") . ?x ?y ?z FILTER("', "fr"],
    ["an empty tag", SPORTS, "de", ""],
    ["a tag with spaces", SPORTS, "de", "f r"],
  ])("refuses %s", (_name, root, source, target) => {
    expect(() => buildTopicQuery(root as TopicRoot, source, target, 10, 0)).toThrow();
  });

  it.each([
    [0, 0],
    [10, -1],
    [1.5, 0],
    [Number.NaN, 0],
  ])("refuses the limit %d with the offset %d", (limit, offset) => {
    expect(() => buildTopicQuery(SPORTS, "de", "fr", limit, offset)).toThrow();
  });
});

describe("topic requests", () => {
  it("sends one GET with the agent headers and reads the rows, English label optional", async () => {
    const s = service(() => ({
      status: 200,
      body: {
        results: {
          bindings: [
            { term: { value: "tennis" }, translation: { value: "Tennis" }, en: { value: "tennis" } },
            { term: { value: "golf" }, translation: { value: 7 } },
          ],
        },
      },
    }));
    const rows = await fetchTopicRows("SELECT ?x WHERE {} LIMIT 1 OFFSET 0", s.context);
    expect(rows).toEqual([{ term: "tennis", translation: "Tennis", en: "tennis" }, { term: "golf" }]);
    const url = new URL(s.requests[0].url);
    expect(url.origin + url.pathname).toBe("http://stand-in.test/sparql");
    expect(url.searchParams.get("format")).toBe("json");
    expect(url.searchParams.get("query")).toBe("SELECT ?x WHERE {} LIMIT 1 OFFSET 0");
    expect(s.requests[0].headers).toEqual(TOPIC_QUERY_HEADERS);
    expect(TOPIC_QUERY_HEADERS["Api-User-Agent"]).toMatch(/^parlowen-topic-packs\/0\.1 \(https:\/\/[^;]+; on-device glossary mint\)$/);
    expect(TOPIC_QUERY_HEADERS["User-Agent"]).toBe(TOPIC_QUERY_HEADERS["Api-User-Agent"]);
  });

  it.each([
    [{}, []],
    [{ results: {} }, []],
    [{ results: { bindings: "none" } }, []],
  ])("reads no rows from %j", async (body, rows) => {
    const s = service(() => ({ status: 200, body }));
    expect(await fetchTopicRows("q LIMIT 1 OFFSET 0", s.context)).toEqual(rows);
  });

  it("tries three times with growing pauses and fails with the last answer", async () => {
    const s = service(() => ({ status: 429 }));
    await expect(fetchTopicRowsRetry("q LIMIT 5 OFFSET 0", 1000, 3, s.context)).rejects.toThrow(
      "Wikidata answered 429 — try again in a moment",
    );
    expect(s.requests.length).toBe(3);
    expect(s.waits).toEqual([1500, 3000]);
  });

  it("fails with a plain message when what failed was no error", async () => {
    const s = service(() => ({ status: 200 }));
    s.context.fetchFn = () => Promise.reject("offline");
    await expect(fetchTopicRowsRetry("q", 0, 2, s.context)).rejects.toThrow("Wikidata request failed");
  });

  it("stops at once on an abort", async () => {
    const abort = Object.assign(new Error("aborted"), { name: "AbortError" });
    const s = service(() => abort);
    await expect(fetchTopicRowsRetry("q LIMIT 5 OFFSET 0", 1000, 3, s.context)).rejects.toBe(abort);
    expect(s.requests.length).toBe(1);
    expect(s.waits).toEqual([]);
  });

  it("halves a page that always fails down to 250 rows, then gives up", async () => {
    const s = service(() => ({ status: 503 }));
    await expect(fetchTopicPage(SPORTS, { source: "de", target: "fr" }, 2000, 0, 1000, s.context)).rejects.toThrow(
      "Wikidata answered 503 — try again in a moment",
    );
    expect(s.pages()).toEqual([
      [2000, 0],
      [2000, 0],
      [1000, 0],
      [1000, 0],
      [500, 0],
      [500, 0],
      [250, 0],
      [250, 0],
    ]);
    // A retry pause after each first try, the page pause before each first half.
    expect(s.waits).toEqual([1500, 1000, 1500, 1000, 1500, 1000, 1500]);
  });

  it("fetches a page that fails twice as two halves and joins them in order", async () => {
    const s = service(({ limit, offset }) => (limit === 2000 ? { status: 503 } : { status: 200, body: bindings(limit, offset) }));
    const rows = await fetchTopicPage(SPORTS, { source: "de", target: "fr" }, 2000, 0, 1000, s.context);
    expect(s.pages()).toEqual([
      [2000, 0],
      [2000, 0],
      [1000, 0],
      [1000, 1000],
    ]);
    expect(rows.length).toBe(2000);
    expect(rows[0].term).toBe("term 0");
    expect(rows[1999].term).toBe("term 1999");
  });

  it("splits an odd page into a smaller first half", async () => {
    const s = service(({ limit }) => (limit > 300 ? { status: 500 } : { status: 200, body: bindings(0) }));
    await fetchTopicPage(SPORTS, { source: "de", target: "fr" }, 555, 100, 0, s.context);
    expect(s.pages()).toEqual([
      [555, 100],
      [555, 100],
      [277, 100],
      [278, 377],
    ]);
    expect(s.waits).toEqual([]);
  });

  it("ends at once with a page of 250 rows that fails", async () => {
    const s = service(() => ({ status: 502 }));
    await expect(fetchTopicPage(SPORTS, { source: "de", target: "fr" }, 250, 0, 0, s.context)).rejects.toThrow("502");
    expect(s.pages()).toEqual([
      [250, 0],
      [250, 0],
    ]);
  });
});
