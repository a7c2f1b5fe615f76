// The microphone button's decisions: a press toggles recording or offers the install, and a
// press held for the hold-to-talk time records until it is released.

const HOLD_TO_TALK_MS = 600;

export type MicState = "idle" | "recording" | "transcribing";
export type MicPress = "stopAndTranscribe" | "none" | "record" | "offerInstall";

export function micPressAction(state: MicState, installed: boolean): MicPress {
  if (state === "recording") return "stopAndTranscribe";
  if (state === "transcribing") return "none";
  return installed ? "record" : "offerInstall";
}

/** A press held for the hold-to-talk time records until release; a shorter one toggles. */
export function micReleaseAction(state: MicState, heldMs: number): "stopAndTranscribe" | "none" {
  return state === "recording" && heldMs >= HOLD_TO_TALK_MS ? "stopAndTranscribe" : "none";
}
