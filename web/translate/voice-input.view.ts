// Voice input of the Translate tab: the microphone button (a click toggles recording, a press
// held past the hold-to-talk time records until release), its install offer and status line.
// Recording and recognition run on this device.

import { floresToBcp47 } from "../pipeline/index";
import { describeDownloadError, errorMessage, explainDownloadError } from "../ui/errors";
import { micPressAction, micReleaseAction, type MicState } from "./mic-button";

/** What this web view offers voice input, known before the speech service loads. */
export interface VoiceSupport<Key> {
  readonly canRecordVoice: boolean;
  readonly preferredModel: { readonly key: Key; readonly approxMB: number; readonly uiLabel: string };
}

/** What was said, and the language it was said in when the recogniser knows it. */
export interface Transcript {
  text: string;
  detectedFlores: string | null;
}

/** A recording under way; `stop` ends it and transcribes it. */
export interface Recording {
  stop(): Promise<Transcript>;
}

/** What voice input asks of the speech service, for the model its support names. */
export interface Dictation<Key> {
  speechModelState(key: Key): Promise<"installed" | "partial" | "absent">;
  installSpeechModel(key: Key, progress: (text: string, fraction: number) => void): Promise<void>;
  startRecording(languageTag: string | undefined, progress: (text: string) => void, key: Key): Promise<Recording>;
}

export interface VoiceInputOptions<Key> {
  doc: Document;
  support: VoiceSupport<Key>;
  /** The speech service; the button is drawn before it is loaded. */
  speech(): Promise<Dictation<Key>>;
  showError(text: string): void;
  runTranslation(): void;
  now?: () => number;
}

export const MIC_BLOCKED = "Microphone access was blocked — allow the microphone for Parlowen in your system settings, then try again.";
export const MIC_MISSING = "No microphone was found on this device.";

function startFailureText(error: unknown): string {
  const name = error instanceof Error || (typeof error === "object" && error !== null) ? String((error as { name?: unknown }).name ?? "") : "";
  if (name === "NotAllowedError" || name === "SecurityError") return MIC_BLOCKED;
  if (name === "NotFoundError" || name === "OverconstrainedError") return MIC_MISSING;
  return `Voice input could not start: ${errorMessage(error)}`;
}

export interface VoiceInput {
  readonly state: MicState;
  dispose(): void;
}

export async function initVoiceInput<Key>(options: VoiceInputOptions<Key>): Promise<VoiceInput | undefined> {
  const { doc, support, speech } = options;
  const now = options.now ?? (() => performance.now());
  const button = doc.getElementById("mic") as HTMLButtonElement | null;
  const status = doc.getElementById("stt-status");
  const panel = doc.getElementById("stt-install");
  const input = doc.getElementById("input") as HTMLTextAreaElement | null;
  const from = doc.getElementById("from") as HTMLSelectElement | null;
  if (!button || !status || !panel || !input || !from) return undefined;
  if (!support.canRecordVoice) return undefined;

  const model = support.preferredModel;
  const key = model.key;
  let state: MicState = "idle";
  let installed = false;
  let stopPending = false;
  let pressedAt = 0;
  let recording: Recording | undefined;
  let readyTimer: ReturnType<typeof setTimeout> | undefined;

  const setStatus = (text: string) => {
    status.textContent = text;
    status.classList.toggle("visible", text !== "");
  };

  const look = () => {
    button.classList.toggle("recording", state === "recording");
    button.setAttribute("aria-pressed", String(state === "recording"));
    if (state === "transcribing") button.setAttribute("aria-busy", "true");
    else button.removeAttribute("aria-busy");
    const [text, label, title] =
      state === "recording"
        ? ["◼", "Stop and transcribe", "Listening — release or click to transcribe"]
        : state === "transcribing"
          ? ["⏳", "Transcribing on this device", "Transcribing on this device…"]
          : ["🎤", "Start voice input", "Voice input (on-device) — click to toggle, hold to talk"];
    button.textContent = text;
    button.setAttribute("aria-label", label);
    button.title = title;
  };

  // The install offer: its copy, button, status and cancel.
  const copy = doc.createElement("p");
  copy.textContent = `Voice input runs on this device: a one-time ~${model.approxMB} MB download of the ${model.uiLabel} speech model. After that, your audio never leaves this machine. It transcribes after you stop talking (a few seconds on this CPU).`;
  const installButton = doc.createElement("button");
  installButton.type = "button";
  installButton.className = "cb-btn cb-btn--primary";
  installButton.id = "stt-install-btn";
  installButton.textContent = `Install voice input (~${model.approxMB} MB)`;
  const cancelButton = doc.createElement("button");
  cancelButton.type = "button";
  cancelButton.className = "cb-btn";
  cancelButton.id = "stt-install-cancel";
  cancelButton.textContent = "Cancel";
  const installStatus = doc.createElement("p");
  installStatus.id = "stt-install-status";
  installStatus.setAttribute("aria-live", "polite");
  panel.replaceChildren(copy, installButton, cancelButton, installStatus);

  const stopVoiceInput = async () => {
    if (state !== "recording") return;
    if (!recording) {
      stopPending = true;
      return;
    }
    const current = recording;
    recording = undefined;
    state = "transcribing";
    look();
    setStatus("Transcribing on this device…");
    try {
      const result = await current.stop();
      installed = true;
      if (result.detectedFlores && from.value === "auto" && Array.from(from.options).some((o) => o.value === result.detectedFlores)) {
        from.value = result.detectedFlores;
      }
      if (result.text) {
        const before = input.value.replace(/\s+$/u, "");
        input.value = before ? `${before} ${result.text}` : result.text;
        input.dispatchEvent(new Event("input", { bubbles: true }));
        options.runTranslation();
      } else {
        options.showError("No speech was detected — nothing was transcribed.");
      }
    } catch (error) {
      const message = errorMessage(error);
      console.error("[stt] transcription failed:", message);
      options.showError(`On-device transcription failed. ${explainDownloadError(message).fix}`);
    } finally {
      state = "idle";
      look();
      setStatus("");
    }
  };

  const startVoiceInput = async () => {
    state = "recording";
    stopPending = false;
    options.showError("");
    look();
    const hint = from.value === "auto" ? undefined : floresToBcp47(from.value);
    try {
      recording = await (await speech()).startRecording(hint, (text) => setStatus(text), key);
    } catch (error) {
      state = "idle";
      recording = undefined;
      look();
      setStatus("");
      options.showError(startFailureText(error));
      return;
    }
    if (stopPending) await stopVoiceInput();
  };

  const press = () => {
    pressedAt = now();
    const action = micPressAction(state, installed);
    if (action === "stopAndTranscribe") void stopVoiceInput();
    else if (action === "record") void startVoiceInput();
    else if (action === "offerInstall") panel.classList.add("visible");
  };

  const listening = new AbortController();
  const { signal } = listening;
  button.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    try {
      button.setPointerCapture(event.pointerId);
    } catch {
      // a pointer that is already gone cannot be captured; the press still counts
    }
    press();
  }, { signal });
  button.addEventListener("pointerup", (event) => {
    if (event.button !== 0) return;
    if (micReleaseAction(state, now() - pressedAt) === "stopAndTranscribe") void stopVoiceInput();
  }, { signal });
  button.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    if (!event.repeat) press();
  }, { signal });
  // A click would repeat the pointer's press; keyboard activation is handled above.
  button.addEventListener("click", (event) => event.preventDefault(), { signal });

  installButton.addEventListener("click", async () => {
    installButton.disabled = true;
    installStatus.textContent = "Starting download…";
    try {
      await (await speech()).installSpeechModel(key, (text, fraction) => {
        if (text) installStatus.textContent = `${text} ${Math.round(fraction * 100)}%`;
      });
      installed = true;
      panel.classList.remove("visible");
      installStatus.textContent = "";
      setStatus("Voice input is ready — press the mic and talk.");
      if (readyTimer) clearTimeout(readyTimer);
      readyTimer = setTimeout(() => {
        if (state === "idle") setStatus("");
      }, 5000);
    } catch (error) {
      const message = errorMessage(error);
      console.error("[stt] model install failed:", message);
      installStatus.textContent = describeDownloadError(message);
    } finally {
      installButton.disabled = false;
    }
  }, { signal });
  cancelButton.addEventListener("click", () => panel.classList.remove("visible"), { signal });

  button.classList.add("visible");
  look();
  try {
    installed = (await (await speech()).speechModelState(key)) === "installed";
  } catch {
    installed = false;
  }
  return {
    get state() {
      return state;
    },
    dispose() {
      listening.abort();
      clearTimeout(readyTimer);
    },
  };
}
