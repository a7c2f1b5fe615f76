import { describe, expect, it } from "vitest";
import { INVERSION_PATTERNS, MEANING_GUARDS, NEGATION_PATTERNS, PROHIBITION_PATTERNS, SENSE_CRITICAL_PATTERNS } from "./markers";
import { lazyPatternList, lazyPatternRecord, lazyUregex, uregex, withoutWordBoundaries } from "./unicode-regex";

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

describe("the cheaper pattern asked first", () => {
  it.each([
    ["\\b(?:not|never)\\b", "(?:not|never)"],
    ["\\Bé", "é"],
    ["\\bhave\\s+to\\b", "have\\s+to"],
    ["\\bx(?!\\bfoo)", "x(?!\\bfoo)"],
    ["[\\b]\\bx", "[\\b]x"],
    ["\\\\b", undefined],
    ["not", undefined],
    ["\\b\\w+n't\\b", undefined],
    ["\\bno\\b[^.]*", undefined],
    ["\\ba{2,}", undefined],
    ["\\ba{2,3}", "a{2,3}"],
    ["\\bx(?<=x)", undefined],
  ])("%s → %s", (source, expected) => {
    expect(withoutWordBoundaries(source)).toBe(expected);
  });

  // The tables' own patterns on texts that match some and not others, in several scripts.
  const texts = [
    "You must not cancel the order until Friday.",
    "The river and the garden near it.",
    "Nothing is allowed here, nor there.",
    "Er darf das nicht tun, es sei denn, er muss.",
    "No puede venir hasta mañana.",
    "Он не знает, только после обеда.",
    "knot notable cannery",
    "Tú no tienes que hacerlo.",
    "",
  ];
  const patterns = [
    ...SENSE_CRITICAL_PATTERNS,
    ...Object.values(INVERSION_PATTERNS),
    ...Object.values(NEGATION_PATTERNS),
    ...Object.values(PROHIBITION_PATTERNS),
    ...MEANING_GUARDS.flatMap((g) => Object.values(g.patterns)),
  ];
  it("answers as the pattern alone does, in tests, searches and global replaces", () => {
    expect(patterns.some((p) => p.constructor !== RegExp)).toBe(true);
    for (const pattern of patterns) {
      const plain = new RegExp(pattern.source, pattern.flags);
      const global = uregex(pattern, "g");
      const plainGlobal = new RegExp(global.source, global.flags);
      for (const text of texts) {
        const where = `${pattern.source} on "${text}"`;
        expect(pattern.test(text), where).toBe(plain.test(text));
        expect(pattern.exec(text)?.index, where).toBe(plain.exec(text)?.index);
        expect(text.replace(global, "<$&>"), where).toBe(text.replace(plainGlobal, "<$&>"));
        expect(text.split(pattern), where).toEqual(text.split(plain));
      }
    }
  });

  it("steps a global or sticky search through a text as the pattern alone does", () => {
    const steps = (re: RegExp, text: string) => {
      const found: (number | undefined)[] = [];
      for (let i = 0; i < 2; i++) found.push(re.exec(text)?.index, re.lastIndex);
      return found;
    };
    // One pattern over several texts: a search that fails on the next text starts it afresh.
    for (const flags of ["g", "y"]) {
      const re = uregex("\\bnicht\\b", flags);
      const plain = new RegExp(re.source, re.flags);
      expect(re.constructor).not.toBe(RegExp);
      for (const text of ["nicht, nicht", "gar keins", "nicht nicht und nicht", "nichts", "nicht"]) {
        expect(steps(re, text), `${flags} on ${text}`).toEqual(steps(plain, text));
      }
    }
    const global = uregex("\\bnicht\\b", "g");
    expect([..."nicht, nicht und nicht".matchAll(global)].map((m) => m.index)).toEqual([0, 7, 17]);
  });
});
