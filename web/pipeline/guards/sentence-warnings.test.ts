import { describe, expect, it } from "vitest";
import { LOOPING_WARNING, type QualityWarning, REPETITION_WARNING } from "./guard-warnings";
import { withoutStaleRepetition } from "./sentence-warnings";

describe("withoutStaleRepetition", () => {
  const looped: QualityWarning = { text: LOOPING_WARNING };
  const repeats: QualityWarning = { text: REPETITION_WARNING, kind: "repetition" };
  const doubled = "the system stores every record safely, the system stores all records safely";

  it.each([
    ["withdraws the repetition warning once the text says things once", "The system stores every record.", [looped, repeats], [looped]],
    ["keeps it while the text still repeats itself", doubled, [looped, repeats], undefined],
    ["changes nothing without a repetition warning", "The system stores every record.", [looped], undefined],
    // a warning that only reads like the repetition one is not withdrawn
    ["goes by kind, not by text", "The system stores every record.", [{ text: REPETITION_WARNING }], undefined],
  ])("%s", (_case, text, warnings, kept) => {
    expect(withoutStaleRepetition(text, warnings)).toEqual(kept);
  });
});
