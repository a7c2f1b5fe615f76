// What this web view offers speech, read without the speech service: the microphone button is
// drawn with the window's first frame, and the service (with its model store) loads after it.

import { browserStorageEnv } from "../store/browser-env.view";
import { hasModelStorage } from "../store/model-storage";
import { SPEECH_MODELS, preferredSpeechModel, type SpeechModel } from "./speech-logic";

/** The audio decoding and WebAssembly the speech service runs on. */
export function pageSpeechAbilities(): { hasAudioDecoding: boolean; hasWebAssembly: boolean; deviceMemory?: number } {
  return {
    hasAudioDecoding: typeof AudioContext !== "undefined" || typeof OfflineAudioContext !== "undefined",
    hasWebAssembly: typeof WebAssembly === "object",
    deviceMemory: (navigator as Navigator & { deviceMemory?: number }).deviceMemory,
  };
}

export interface VoiceSupport {
  /** A microphone to record from, somewhere to keep the model and WebAssembly to run it. */
  readonly canRecordVoice: boolean;
  /** The model voice input offers to install and records with. */
  readonly preferredModel: SpeechModel;
}

export function pageVoiceSupport(): VoiceSupport {
  const abilities = pageSpeechAbilities();
  const hasMicrophone = typeof navigator.mediaDevices?.getUserMedia === "function" && typeof MediaRecorder !== "undefined";
  return {
    canRecordVoice: hasMicrophone && hasModelStorage(browserStorageEnv()) && abilities.hasWebAssembly,
    preferredModel: SPEECH_MODELS[preferredSpeechModel(abilities.deviceMemory)],
  };
}
