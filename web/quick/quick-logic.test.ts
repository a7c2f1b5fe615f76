import { describe, expect, it } from "vitest";
import { LANGUAGES } from "../pipeline/index";
import { DEFAULT_QUICK_TARGET, pickQuickTarget, quickFailureText } from "./quick-logic";

describe("pickQuickTarget", () => {
  it.each([
    ["fra_Latn", "fra_Latn"],
    ["xxx_Latn", DEFAULT_QUICK_TARGET],
    ["FRA_LATN", DEFAULT_QUICK_TARGET],
    ["", DEFAULT_QUICK_TARGET],
    [null, DEFAULT_QUICK_TARGET],
  ])("stored %j gives %s", (stored, expected) => {
    expect(pickQuickTarget(stored, LANGUAGES)).toBe(expected);
  });
});

describe("quickFailureText", () => {
  // An installed engine that lacks a pair must not be reported as missing; the popup always
  // detects its source, so a refusal names what was detected.
  it.each([
    ["unsupported language pair: eng_Latn → fas_Arab", "Auto-detect took this text for English, and this engine cannot translate English into Persian."],
    [new Error("translate task failed: the translation engine is not installed"), "The language pack is not installed yet."],
    ["daemon exited before READY", "The translation engine stopped unexpectedly."],
    ["translation timed out", "The translation took too long and was stopped."],
    [42, "Translation failed."],
  ])("%j is explained as %j", (error, cause) => {
    expect(quickFailureText(error).startsWith(`${cause} `)).toBe(true);
  });
});
