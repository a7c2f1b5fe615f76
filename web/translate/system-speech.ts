// The web view's own speech synthesis, which reads a translation aloud with the best
// installed system voice. Typed structurally so the logic runs without a page.

export interface SystemVoice {
  readonly lang: string;
  readonly name: string;
  readonly localService: boolean;
  readonly default: boolean;
}

interface UtteranceLike {
  voice: unknown;
  lang: string;
  onstart: (() => void) | null;
  onend: (() => void) | null;
  onerror: (() => void) | null;
}

export interface SynthesisLike {
  getVoices(): readonly SystemVoice[];
  speak(utterance: UtteranceLike): void;
  cancel(): void;
  addEventListener(type: "voiceschanged", listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: "voiceschanged", listener: () => void): void;
}

export interface SpeechHost {
  readonly speechSynthesis?: SynthesisLike;
  readonly SpeechSynthesisUtterance?: new (text: string) => UtteranceLike;
  setTimeout(work: () => void, ms: number): unknown;
}

const VOICE_WAIT_MS = 1500;

const normTag = (tag: string) => tag.toLowerCase().replace(/_/g, "-");
const primary = (tag: string) => tag.split("-")[0];

/** The best voice for a tag: exact tag 40, same primary language 20, local +8, default +1. */
export function pickVoice<V extends SystemVoice>(tag: string, voices: readonly V[]): V | undefined {
  const wanted = normTag(tag);
  let best: V | undefined;
  let bestScore = 0;
  for (const voice of voices) {
    const have = normTag(voice.lang ?? "");
    let score: number;
    if (have === wanted) score = 40;
    else if (primary(have) === primary(wanted)) score = 20;
    else continue;
    if (voice.localService) score += 8;
    if (voice.default) score += 1;
    if (score > bestScore) {
      best = voice;
      bestScore = score;
    }
  }
  return best;
}

export interface SystemSpeech {
  canSpeak(): boolean;
  systemVoices(): Promise<readonly SystemVoice[]>;
  hasVoiceFor(tag: string): Promise<boolean>;
  speak(text: string, tag: string, onState: (speaking: boolean) => void): Promise<void>;
  stopSpeaking(): void;
}

export function createSystemSpeech(host: SpeechHost): SystemSpeech {
  let voices: Promise<readonly SystemVoice[]> | undefined;
  const synth = () => host.speechSynthesis;
  const canSpeak = () => !!host.speechSynthesis && typeof host.SpeechSynthesisUtterance === "function";

  // Engines fill the list late: take it at once when filled, else on "voiceschanged" or
  // after a short wait, whichever comes first. Fetched once per window.
  const systemVoices = (): Promise<readonly SystemVoice[]> => {
    const speech = synth();
    if (!speech) return Promise.resolve([]);
    voices ??= new Promise((resolve) => {
      const now = speech.getVoices();
      if (now.length > 0) {
        resolve(now);
        return;
      }
      let settled = false;
      const settle = () => {
        if (settled) return;
        settled = true;
        speech.removeEventListener("voiceschanged", settle);
        resolve(speech.getVoices());
      };
      speech.addEventListener("voiceschanged", settle, { once: true });
      host.setTimeout(settle, VOICE_WAIT_MS);
    });
    return voices;
  };

  return {
    canSpeak,
    systemVoices,
    async hasVoiceFor(tag) {
      return pickVoice(tag, await systemVoices()) !== undefined;
    },
    async speak(text, tag, onState) {
      const speech = synth();
      const Utterance = host.SpeechSynthesisUtterance;
      if (!speech || !Utterance || !text.trim()) return;
      const voice = pickVoice(tag, await systemVoices());
      if (!voice) return;
      speech.cancel();
      const utterance = new Utterance(text);
      utterance.voice = voice;
      utterance.lang = voice.lang;
      utterance.onstart = () => onState(true);
      utterance.onend = () => onState(false);
      utterance.onerror = () => onState(false);
      speech.speak(utterance);
    },
    stopSpeaking() {
      synth()?.cancel();
    },
  };
}
