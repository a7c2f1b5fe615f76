// The neural voices the app can download, and which one speaks a language. A language may
// have an MMS voice (small, one model per language) and a Supertonic voice (one large
// multilingual pack shared by all of them).

export type VoiceProvider = "mms" | "supertonic";

export interface VoiceEntry {
  readonly id: string;
  /** ISO 639-3 code of the language spoken. */
  readonly lang: string;
  readonly name: string;
  readonly sizeMB: number;
  readonly providerId: VoiceProvider;
  /** The model's repository on the model hub. */
  readonly modelId: string;
  /** Supertonic only: the two-letter code the model takes. */
  readonly engineLang?: string;
  /** Supertonic only: the download folder every Supertonic voice shares. */
  readonly packId?: string;
}

export const SUPERTONIC_PACK_ID = "supertonic-3-q8ve";
const SUPERTONIC_REPO = "rendel407/parlowen-supertonic-3-q8ve";
const MMS_MB = 39;
const SUPERTONIC_MB = 198;

const mms = (repoPrefix: string) => ([lang, name]: readonly [string, string]): VoiceEntry =>
  Object.freeze({ id: `mms-${lang}`, lang, name, sizeMB: MMS_MB, providerId: "mms", modelId: `${repoPrefix}${lang}` });

const supertonic = ([lang, engineLang, name]: readonly [string, string, string]): VoiceEntry =>
  Object.freeze({
    id: `supertonic-${lang}`,
    lang,
    name,
    sizeMB: SUPERTONIC_MB,
    providerId: "supertonic",
    modelId: SUPERTONIC_REPO,
    engineLang,
    packId: SUPERTONIC_PACK_ID,
  });

export const CATALOG: readonly VoiceEntry[] = Object.freeze([
  ...(
    [
      ["eng", "English"],
      ["fra", "French"],
      ["deu", "German"],
      ["spa", "Spanish"],
      ["por", "Portuguese"],
      ["rus", "Russian"],
      ["ara", "Arabic"],
      ["hin", "Hindi"],
      ["vie", "Vietnamese"],
      ["kor", "Korean"],
      ["ron", "Romanian"],
      ["yor", "Yoruba"],
    ] as const
  ).map(mms("Norvane/mms-tts-")),
  ...(
    [
      ["fas", "Persian"],
      ["tur", "Türkçe (Turkish)"],
      ["urd", "اردو (Urdu)"],
      ["ind", "Bahasa Indonesia (Indonesian)"],
      ["tha", "ไทย (Thai)"],
      ["pol", "Polski (Polish)"],
      ["ukr", "Українська (Ukrainian)"],
      ["nld", "Nederlands (Dutch)"],
      ["ben", "বাংলা (Bengali)"],
      ["tam", "தமிழ் (Tamil)"],
    ] as const
  ).map(mms("rendel407/parlowen-mms-tts-")),
  ...(
    [
      ["eng", "en", "English"],
      ["por", "pt", "Português (Portuguese)"],
      ["pol", "pl", "Polski (Polish)"],
      ["ita", "it", "Italiano (Italian)"],
      ["rus", "ru", "Русский (Russian)"],
      ["deu", "de", "Deutsch (German)"],
      ["spa", "es", "Español (Spanish)"],
      ["fin", "fi", "Suomi (Finnish)"],
      ["vie", "vi", "Tiếng Việt (Vietnamese)"],
      ["fra", "fr", "Français (French)"],
      ["kor", "ko", "한국어 (Korean)"],
      ["ind", "id", "Bahasa Indonesia"],
      ["nld", "nl", "Nederlands (Dutch)"],
      ["jpn", "ja", "日本語 (Japanese)"],
      ["hrv", "hr", "Hrvatski (Croatian)"],
      ["bul", "bg", "Български (Bulgarian)"],
      ["ukr", "uk", "Українська (Ukrainian)"],
      ["ara", "ar", "العربية (Arabic)"],
      ["dan", "da", "Dansk (Danish)"],
      ["hun", "hu", "Magyar (Hungarian)"],
      ["ron", "ro", "Română (Romanian)"],
      ["tur", "tr", "Türkçe (Turkish)"],
    ] as const
  ).map(supertonic),
]);

/** Codes of the language table that the catalogue spells differently. */
export const VOICE_LANG_ALIASES: Readonly<Record<string, string>> = Object.freeze({ arb: "ara", pes: "fas" });

/** Relative cost of synthesis; lower is faster. */
export const PROVIDER_SPEED: Readonly<Record<VoiceProvider, number>> = Object.freeze({ supertonic: 0.296, mms: 1.205 });

export const WEBGPU_WARMUP_TIMEOUT_MS = 20000;

/** The catalogue language of a FLORES code or any other code: its part before "_". */
export function voiceLang(code: string): string {
  const base = code.split("_")[0].trim().toLowerCase();
  return Object.hasOwn(VOICE_LANG_ALIASES, base) ? VOICE_LANG_ALIASES[base] : base;
}

function rowsFor(code: string): VoiceEntry[] {
  const lang = voiceLang(code);
  return CATALOG.filter((entry) => entry.lang === lang);
}

export function voiceById(id: string): VoiceEntry | undefined {
  return CATALOG.find((entry) => entry.id === id);
}

/** The language's preferred voice: its MMS voice where it has one, else its first row. */
export function fromFlores(code: string): VoiceEntry | null {
  const rows = rowsFor(code);
  return rows.find((entry) => entry.providerId === "mms") ?? rows[0] ?? null;
}

/** The language's voices, fastest synthesis first (the sort keeps catalogue order on ties). */
export function voicesForLang(code: string): VoiceEntry[] {
  return rowsFor(code).sort((a, b) => PROVIDER_SPEED[a.providerId] - PROVIDER_SPEED[b.providerId]);
}

export function fastestVoiceFor(code: string, options: { allowLargePack?: boolean } = {}): VoiceEntry | null {
  const rows = voicesForLang(code).filter((entry) => options.allowLargePack !== false || !entry.packId);
  return rows[0] ?? null;
}

/** The language's voices, smallest download first: the one the Dub tab uses comes first. */
export function voicesBySize(code: string): VoiceEntry[] {
  return rowsFor(code).sort((a, b) => a.sizeMB - b.sizeMB);
}

/** Synthesis threads: one core is left to the page, between two and four. */
export function ttsWasmThreads(cores: number): number {
  const n = Number.isFinite(cores) && cores > 0 ? cores : 4;
  return Math.min(4, Math.max(2, n - 1));
}

/** The runtime's proxy worker, unless the caller already runs synthesis in its own worker. */
export function ortWasmProxy(options: { callerOwnsWorker?: boolean } = {}): boolean {
  return !options.callerOwnsWorker;
}

/** Where a voice's files live: the shared pack folder for Supertonic, else its own. */
export function downloadFolder(entry: VoiceEntry): string {
  return entry.packId ?? entry.id;
}
