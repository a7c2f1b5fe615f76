import { expect, it } from "vitest";
import * as pipeline from "./index";

it("offers the pages every public name from one place", () => {
  const names = [
    "translate", "LANGUAGES", "detectLanguage", "splitSentences", "segmentParagraph", "splitLongSentence",
    "shieldText", "unshieldText", "compileGlossary", "tmKey", "glossaryKey", "parseGlossaryKey", "getTmStore",
    "glossaryForPair", "checkNumbers", "isStructurallySuspect", "meaningGuardWarnings", "findInconsistentTerms",
    "cleanupChain", "cutRepeatedTail", "trimLoopingTail", "applyOrthography", "applyContextFixes",
    "dropHallucinatedTail", "harmonizeRegister", "restoreEndMark", "nativeEngine", "wrapEngine", "engineJudge",
    "probeJudge", "judgeScore", "setHostInvoke",
  ];
  const missing = names.filter((n) => (pipeline as Record<string, unknown>)[n] === undefined);
  expect(missing).toEqual([]);
});
