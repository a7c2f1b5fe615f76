import { describe, expect, it } from "vitest";
import { searchHistory } from "./history-search";

describe("searchHistory", () => {
  const entries = [
    { id: "1", ts: 1, pinned: false, source: "auto", target: "deu_Latn", sourceText: "Good morning", resultText: "guten Morgen" },
    { id: "2", ts: 2, pinned: false, source: "auto", target: "deu_Latn", sourceText: "Thanks", resultText: "Danke" },
  ];
  it.each<[string, string[]]>([
    ["MORGEN", ["1"]],
    ["  thanks ", ["2"]],
    ["", ["1", "2"]],
    ["   ", ["1", "2"]],
    ["nothing", []],
  ])("%j finds %j", (query, ids) => {
    expect(searchHistory(entries, query).map((e) => e.id)).toEqual(ids);
  });
});
