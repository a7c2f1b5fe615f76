import { describe, expect, it } from "vitest";
import { detectLanguage } from "../../web/pipeline/index";
import { NAMEABLE, type SampleKind, UDHR_LANGUAGES, samples, tally } from "./detection-samples";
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
