import { describe, expect, it } from "vitest";
import { micPressAction, micReleaseAction } from "./mic-button";

describe("the microphone button", () => {
  it.each([
    ["recording", true, "stopAndTranscribe"],
    ["recording", false, "stopAndTranscribe"],
    ["transcribing", true, "none"],
    ["idle", true, "record"],
    ["idle", false, "offerInstall"],
  ] as const)("a press while %s (installed %s) → %s", (state, installed, action) => {
    expect(micPressAction(state, installed)).toBe(action);
  });

  it.each([
    ["recording", 700, "stopAndTranscribe"],
    ["recording", 600, "stopAndTranscribe"],
    ["recording", 300, "none"],
    ["idle", 900, "none"],
    ["transcribing", 900, "none"],
  ] as const)("a release while %s after %s ms → %s", (state, held, action) => {
    expect(micReleaseAction(state, held)).toBe(action);
  });
});
