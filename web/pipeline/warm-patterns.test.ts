import { describe, expect, it } from "vitest";
import { listed } from "./warm-patterns";

describe("the warm-up's reads of a list", () => {
  it("read no entry until each is called, so every compile is a step of its own", () => {
    const read: number[] = [];
    const list: RegExp[] = [];
    for (const i of [0, 1, 2]) Object.defineProperty(list, i, { enumerable: true, get: () => (read.push(i), new RegExp(`a${i}`)) });
    const reads = listed(list);
    expect(reads).toHaveLength(3);
    expect(read).toEqual([]);
    expect(reads[1]?.()?.source).toBe("a1");
    expect(read).toEqual([1]);
  });
});
