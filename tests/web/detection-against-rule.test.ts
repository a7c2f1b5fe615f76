import { describe, expect, it } from "vitest";
import { detectLanguage } from "../../web/pipeline/index";
import { ENGINE_SOURCES, NAMEABLE, type SampleKind, UDHR_LANGUAGES, samples, tally } from "./detection-samples";
import { plainDetectLanguage } from "./plain-detection-rule";

// The shipped detector adds checks to the plain marker rule; none of them may cost a language
// a right answer or add a wrong one, on formal text or on everyday sentences.
describe("detection is never worse than the plain marker rule", () => {
  const kinds: readonly SampleKind[] = ["sentences", "paragraphs", "everyday"];

  it.each(["eng_Latn", ...NAMEABLE])("%s", (flores) => {
    for (const kind of kinds) {
      const texts = samples(kind, flores);
      expect(texts.length, `${kind} of ${flores}`).toBeGreaterThan(2);
      const shipped = tally(detectLanguage, flores, texts);
      const rule = tally(plainDetectLanguage, flores, texts);
      expect(shipped.right, `${kind} named right`).toBeGreaterThanOrEqual(rule.right);
      expect(shipped.wrong, `${kind} named wrong: ${JSON.stringify(shipped.misses)}`).toBeLessThanOrEqual(rule.wrong);
    }
  });

  it.each(UDHR_LANGUAGES.filter((flores) => !NAMEABLE.includes(flores) && flores !== "eng_Latn"))(
    "names a wrong language for %s no more often",
    (flores) => {
      for (const kind of ["sentences", "paragraphs"] as const) {
        const texts = samples(kind, flores);
        expect(tally(detectLanguage, flores, texts).wrong, kind).toBeLessThanOrEqual(tally(plainDetectLanguage, flores, texts).wrong);
      }
    },
  );
});

// A language the engine translates from that detection misses is taken as English, and its
// text is refused or comes back untranslated; such a language must fare on everyday text at
// least as well as the other Latin-script languages detection names do on average.
describe("every language the engine translates from is detected on everyday text", () => {
  const share = (flores: string) => {
    const texts = samples("everyday", flores);
    return tally(detectLanguage, flores, texts).right / texts.length;
  };
  const others = NAMEABLE.filter((flores) => flores.endsWith("_Latn") && !ENGINE_SOURCES.includes(flores));
  const bar = others.reduce((sum, flores) => sum + share(flores), 0) / others.length;

  it.each(ENGINE_SOURCES)("%s", (flores) => {
    expect(samples("everyday", flores).length).toBeGreaterThan(3);
    expect(share(flores)).toBeGreaterThanOrEqual(bar);
    expect(tally(detectLanguage, flores, samples("everyday", flores)).wrong).toBe(0);
  });
});
