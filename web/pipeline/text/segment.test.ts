import { describe, expect, it } from "vitest";
import {
  endsWithAbbreviation,
  endsWithTitle,
  segmentParagraph,
  semicolonJoiner,
  splitLongSentence,
  splitParagraph,
  splitSentences,
} from "./segment";

describe("endsWithAbbreviation and endsWithTitle", () => {
  it.each([
    ["Meet Dr.", true, true],
    ["It was 5 p.m.", true, false],
    ["See fig.", true, false],
    ["Made in the U.S.A.", true, false],
    ["Plan B.", true, false],
    ["A.B.C.D.", false, false],
    ["The end.", false, false],
    ["Is it no?", false, false],
  ])("%s → abbreviation %s, title %s", (text, abbreviation, title) => {
    expect(endsWithAbbreviation(text)).toBe(abbreviation);
    expect(endsWithTitle(text)).toBe(title);
  });
});

describe("splitSentences", () => {
  it.each([
    ["Dr. Smith arrived.", ["Dr. Smith arrived."]],
    // the piece after the abbreviation is capitalised and 13 long: a new sentence
    ["It was 5 p.m. Then we left.", ["It was 5 p.m.", "Then we left."]],
    // shorter than 12: joined back
    ["It was 5 p.m. Then.", ["It was 5 p.m. Then."]],
    ["Use e.g. a fork here.", ["Use e.g. a fork here."]],
    ["Hello.World", ["Hello.", "World"]],
    ["Pi is 3.5 or so, e.g in text.", ["Pi is 3.5 or so, e.g in text."]],
    ["Wait! Really? Yes… ok. Fine.", ["Wait!", "Really?", "Yes…", "ok.", "Fine."]],
    ["هل أنت هنا؟ نعم", ["هل أنت هنا؟", "نعم"]],
    ["今日は晴れ。明日は雨！本当？", ["今日は晴れ。", "明日は雨！", "本当？"]],
    ["你好。 世界。", ["你好。", "世界。"]],
    ["一行\n二行\n\n三行", ["一行", "二行", "三行"]],
    ["  \n  ", []],
  ])("%j", (text, expected) => {
    expect(splitSentences(text)).toEqual(expected);
  });

  it("keeps a run of CJK marks and the closing quote with their sentence", () => {
    expect(splitSentences("真的吗？！我不信。")).toEqual(["真的吗？！", "我不信。"]);
    expect(splitSentences("彼は「はい。」と言った。次へ")).toEqual(["彼は「はい。」", "と言った。", "次へ"]);
  });

  it("always cuts at a line feed, even after an abbreviation", () => {
    expect(splitSentences("Contact: Dr.\nSmith")).toEqual(["Contact: Dr.", "Smith"]);
    expect(splitSentences("Plan A\nok")).toEqual(["Plan A", "ok"]);
    expect(splitSentences("Go now.\n\n ok")).toEqual(["Go now.", "ok"]);
  });
});

describe("splitParagraph", () => {
  it("cuts a paragraph as splitSentences does, takes a paragraph cut again from the kept cut, and cuts it anew once a million later characters pushed it out", () => {
    const paragraph = "Dr. Smith arrived at noon. The meeting started late! Was it worth it? Mr. Jones thought so.";
    const first = splitParagraph(paragraph);
    expect(first).toEqual(splitSentences(paragraph));
    expect(splitParagraph(paragraph)).toBe(first);
    // the kept cut cannot be changed by a caller
    expect(Object.isFrozen(first)).toBe(true);
    const filler = "A sentence of filler text. ".repeat(1000);
    for (let i = 0; i < 40; i++) splitParagraph(`${i} ${filler}`);
    const again = splitParagraph(paragraph);
    expect(again).not.toBe(first);
    expect(again).toEqual(first);
  });
});

describe("segmentParagraph", () => {
  it.each([
    // a short follow-up that ends with a mark and starts with no connective stays apart
    ["We shipped the order today. Yes.", "eng_Latn", ["We shipped the order today.", "Yes."]],
    // a connective and shorter than 40: merged
    ["We shipped the order today. It was late.", "eng_Latn", ["We shipped the order today. It was late."]],
    // a heading-like line without a final mark is merged with a space
    ["Read this first.\nShort note", "eng_Latn", ["Read this first. Short note"]],
    ["Il est venu hier soir. Mais il est reparti.", "fra_Latn", ["Il est venu hier soir. Mais il est reparti."]],
    // "mais" is no connective in English
    ["Il est venu hier soir. Mais il est reparti.", "eng_Latn", ["Il est venu hier soir.", "Mais il est reparti."]],
    // the Spanish list holds "él", accents and all
    ["Llegó muy tarde anoche. Él estaba cansado hoy.", "spa_Latn", ["Llegó muy tarde anoche. Él estaba cansado hoy."]],
    ["وصل الطرد أمس. وهذا جيد جدا لنا.", "arb_Arab", ["وصل الطرد أمس. وهذا جيد جدا لنا."]],
  ])("%j (%s)", (paragraph, source, expected) => {
    expect(segmentParagraph(paragraph, source)).toEqual(expected);
  });

  it("never merges past 200 code units", () => {
    const long = `${"x".repeat(190)}.`;
    expect(segmentParagraph(`${long} It was late.`, "eng_Latn")).toEqual([long, "It was late."]);
    const fits = `${"x".repeat(186)}.`;
    expect(segmentParagraph(`${fits} It was late.`, "eng_Latn")).toEqual([`${fits} It was late.`]);
  });
});

describe("splitLongSentence", () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i % 10}`).join(" ");

  it("keeps a sentence of at most 140 whole", () => {
    const s = `${"a".repeat(60)}; ${"b".repeat(78)}`;
    expect(s).toHaveLength(140);
    expect(splitLongSentence(s)).toEqual([{ text: s, semi: false }]);
  });

  it("cuts a longer sentence at semicolons followed by white space", () => {
    const [a, b, c] = [words(25), words(15), words(12)];
    expect(splitLongSentence(`${a} ; ${b}؛ ${c}`)).toEqual([
      { text: a, semi: true },
      { text: b, semi: true },
      { text: c, semi: false },
    ]);
    const glued = `${words(25)};${words(25)}`;
    expect(splitLongSentence(glued)).toEqual([{ text: glued, semi: false }]);
  });

  it("cuts a run without spaces into pieces of 400", () => {
    const parts = splitLongSentence("x".repeat(1200));
    expect(parts.map((p) => p.text.length)).toEqual([400, 400, 400]);
    expect(parts.every((p) => !p.semi)).toBe(true);
  });

  it("cuts at the last space at or before 400", () => {
    const s = words(200); // 599 long
    const parts = splitLongSentence(s);
    expect(parts).toHaveLength(2);
    expect(parts[0].text.length).toBeLessThanOrEqual(400);
    expect(`${parts[0].text} ${parts[1].text}`).toBe(s);
    // a space before position 100 is too early: cut at 400 instead
    const early = `${"y".repeat(50)} ${"z".repeat(600)}`;
    expect(splitLongSentence(early)[0].text).toHaveLength(400);
  });

  it("never cuts a surrogate pair in two", () => {
    const s = `${"x".repeat(399)}${"😀".repeat(200)}`;
    const parts = splitLongSentence(s);
    const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
    for (const p of parts) expect(p.text).not.toMatch(lone);
    expect(parts.map((p) => p.text).join("")).toBe(s);
  });
});

describe("semicolonJoiner", () => {
  it.each([
    ["fas_Arab", "؛ "],
    ["arb_Arab", "؛ "],
    ["jpn_Jpan", "；"],
    ["zho_Hant", "；"],
    ["deu_Latn", "; "],
  ])("%s → %j", (code, joiner) => expect(semicolonJoiner(code)).toBe(joiner));
});

describe("splitSentences on real text", () => {
  it.each([
    // a closing quote or bracket stays with the sentence it closes
    ['He said "stop." Then he left.', ['He said "stop."', "Then he left."]],
    ['"Why?" Nobody knew.', ['"Why?"', "Nobody knew."]],
    ["She wrote “done.” Then slept.", ["She wrote “done.”", "Then slept."]],
    ["He left (for good.) Then silence.", ["He left (for good.)", "Then silence."]],
    // a straight quote glued to a letter still opens the next sentence
    ['He stopped."Go on," she said.', ["He stopped.", '"Go on," she said.']],
    // an ordinal's full stop before a lower-case word, a month or a numbered noun
    ["Vi sees den 1. mai.", ["Vi sees den 1. mai."]],
    ["1. cikk Minden emberi lény szabadon születik.", ["1. cikk Minden emberi lény szabadon születik."]],
    ["Das Treffen ist am 3. März.", ["Das Treffen ist am 3. März."]],
    ["Im 19. Jahrhundert wuchs die Stadt.", ["Im 19. Jahrhundert wuchs die Stadt."]],
    // a digit's full stop before a capitalised ordinary word still ends the sentence
    ["The total was 12. Everyone agreed.", ["The total was 12.", "Everyone agreed."]],
    // a line feed after an ordinal still cuts
    ["Article 1.\nmore text", ["Article 1.", "more text"]],
    // full stops of other scripts
    ["यह पहला वाक्य है। यह दूसरा है।", ["यह पहला वाक्य है।", "यह दूसरा है।"]],
    ["প্রথম বাক্য। দ্বিতীয় বাক্য।", ["প্রথম বাক্য।", "দ্বিতীয় বাক্য।"]],
    ["ਪਹਿਲਾ ਵਾਕ। ਦੂਜਾ ਵਾਕ॥ ਤੀਜਾ", ["ਪਹਿਲਾ ਵਾਕ।", "ਦੂਜਾ ਵਾਕ॥", "ਤੀਜਾ"]],
    ["یہ پہلا جملہ ہے۔ یہ دوسرا ہے۔", ["یہ پہلا جملہ ہے۔", "یہ دوسرا ہے۔"]],
    ["Առաջին նախադասություն։ Երկրորդը։", ["Առաջին նախադասություն։", "Երկրորդը։"]],
    ["ሰላም ነው። ደህና ነህ።", ["ሰላም ነው።", "ደህና ነህ።"]],
    ["ပထမ စာကြောင်း။ ဒုတိယ။", ["ပထမ စာကြောင်း။", "ဒုတိယ။"]],
    ["ប្រយោគទីមួយ។ ប្រយោគទីពីរ។", ["ប្រយោគទីមួយ។", "ប្រយោគទីពីរ។"]],
  ])("%j", (text, expected) => {
    expect(splitSentences(text)).toEqual(expected);
  });

  // Shapes that made the old patterns backtrack: each splits in one pass. The bound is an
  // outer one for a slow, busy machine; the quadratic forms took seconds at a fifth of the size.
  it.each([
    ["ideographs without marks", "人".repeat(100_000) + "。人人"],
    ["closing quotes", "”".repeat(100_000)],
    ["straight quotes after a mark", "a." + '"'.repeat(100_000)],
    ["white space", "a" + " ".repeat(100_000) + "b"],
    ["one-letter abbreviations", "a. ".repeat(33_000)],
    ["glued full stops", "a.".repeat(50_000)],
    ["semicolons", "a; ".repeat(33_000)],
    ["dandas", "।".repeat(100_000)],
  ])("a 100,000-character run of %s splits in bounded time", (_name, text) => {
    const start = performance.now();
    const parts = splitLongSentence(segmentParagraph(text, "eng_Latn").join(" "));
    expect(performance.now() - start).toBeLessThan(2000);
    expect(parts.every((p) => p.text.length <= 500)).toBe(true);
  });
});

describe("splitLongSentence on long semicolon parts", () => {
  it("cuts a part still over the limit by length, marking only the semicolon cut", () => {
    const long = "word ".repeat(200).trim();
    const parts = splitLongSentence(`${long}; short end`);
    expect(parts.every((p) => p.text.length <= 500)).toBe(true);
    expect(parts.map((p) => p.semi)).toEqual([false, false, true, false]);
    expect(parts.map((p) => p.text).join(" ")).toBe(`${long} short end`);
  });
});
