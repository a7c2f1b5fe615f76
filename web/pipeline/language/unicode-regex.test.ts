import { describe, expect, it } from "vitest";
import { lazyPatternList, lazyPatternRecord, lazyUregex, uregex } from "./unicode-regex";

describe("uregex", () => {
  it.each([
    ["не\\b", "он не знает", true],
    ["не\\b", "нельзя", false],
    ["\\bđừng\\b", "xin đừng đi", true],
    ["\\bpuò\\b", "non può venire", true],
    ["\\bsó\\b", "é só isso", true],
    ["\\b[Tt]ú\\b", "¿Tú vienes?", true],
    ["\\b[Tt]ú\\b", "tútano", false],
    ["^\\w+$", "CAFÉ", true],
    ["^[A-Z0-9_]+$", "CAFÉ", false],
    ["\\d", "٣", false],
    ["[\\w-]+", "naïve-x", true],
    ["\\Bé", "café", true],
  ])("%s on %s → %s", (pattern, text, expected) => {
    expect(uregex(pattern).test(text)).toBe(expected);
  });

  it("keeps the caller's flags and adds u once", () => {
    const re = uregex("a\\b", "gi");
    expect(re.flags).toBe("giu");
    expect("A a".match(re)).toEqual(["A", "a"]);
    expect(uregex(/x/iu).flags).toBe("iu");
  });

  it("matches a whole word after a non-Latin letter run", () => {
    expect("Привет, мир".match(uregex("\\b\\w+\\b", "g"))).toEqual(["Привет", "мир"]);
  });
});

describe("patterns compiled on first read", () => {
  // A global pattern keeps its place between calls; a read that compiled it again would lose it.
  const sources: Array<string | RegExp> = ["\\bnicht\\b", /\bTú\b/giu];
  it.each([
    ["lazyUregex", () => [lazyUregex(sources[0]), lazyUregex(sources[1])]],
    ["lazyPatternRecord", () => { const record = lazyPatternRecord({ deu: sources[0], spa: sources[1] }); return [() => record.deu, () => record.spa]; }],
    ["lazyPatternList", () => { const list = lazyPatternList(sources); return [() => list[0], () => list[1]]; }],
  ])("%s gives the pattern uregex compiles, the same one on every read", (_, make) => {
    const [first, second] = make();
    expect([first().source, first().flags]).toEqual([uregex(sources[0]).source, "u"]);
    expect([second().source, second().flags]).toEqual([uregex(sources[1]).source, "giu"]);
    expect(first()).toBe(first());
    const global = second();
    expect(global.exec("tú y Tú")?.index).toBe(0);
    expect(second().exec("tú y Tú")?.index).toBe(5);
  });

  it("keeps a table's keys and order, frozen", () => {
    const record = lazyPatternRecord({ eng: "not", deu: "nicht" });
    const list = lazyPatternList(["a", "b", "c"]);
    expect(Object.keys(record)).toEqual(["eng", "deu"]);
    expect(Object.values(record).map((p) => p.test("nicht"))).toEqual([false, true]);
    expect([...list].map((p) => p.source)).toEqual(["a", "b", "c"]);
    expect([Object.isFrozen(record), Object.isFrozen(list)]).toEqual([true, true]);
  });
});
