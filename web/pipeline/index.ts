// The pipeline's public surface: pages import everything from here.
//
// A page's first screen needs only the language table and a few helpers. The bundler leaves
// out of a page's start-up code every module here it does not use (vite.config.ts holds that
// the pipeline's modules do nothing on import), and the translation code proper, the
// orchestrator with its guards, repairs and detection, comes only through `translate`,
// which loads it on its first call; `loadTranslation` fetches it ahead, once a page has painted.

// Languages and what a text is written in.
export { LANGUAGES, bcp47ToFlores, floresToBcp47, languageByFlores, textIsInScript } from "./language/languages";
export { DETECTION_ENGLISH, DETECTION_STOPWORDS, detectLanguage } from "./language/detect";
export { MEANING_GUARDS } from "./language/markers";

// Cutting, shielding and cleaning text.
export { LENGTH_LIMIT, segmentParagraph, splitLongSentence, splitParagraph, splitSentences } from "./text/segment";
export { compileGlossary, shieldText, unshieldText } from "./text/shield";
export { cleanOcrText, pictureLines } from "./text/ocr-cleanup";

// A translation run, its status and its pacing (`translate` and `loadTranslation` below).
export { SameLanguageError, planSentences, type SentenceResult, type TranslateOptions, type TranslateResult } from "./orchestrator";
export type { CheckStep, SentenceStage, StatusEvent } from "./status";
export { Slices, nextTurn, runSteps } from "./turns";

// Checks and repairs of a translated sentence.
export { checkNumbers, isStructurallySuspect, normalizeDigits } from "./guards/guards";
export { meaningGuardWarnings } from "./guards/meaning-guards";
export { findInconsistentTerms } from "./guards/consistency";
export { cleanupChain, cutRepeatedTail, trimLoopingTail } from "./repairs/repairs";
export { applyContextFixes, applyOrthography } from "./repairs/fixes";
export { dropHallucinatedTail, restoreEndMark } from "./repairs/finish";
export { harmonizeRegister } from "./repairs/register";

// Engines, the judge and stopping.
export { createNativeEngine, nativeEngine, wrapEngine, type EngineAdapter } from "./engine/adapters";
export { engineJudge, judgeScore, probeJudge } from "./engine/judge";
export { setHostInvoke } from "./engine/host";
export { abortError, isAbortError, throwIfAborted, type SignalLike } from "./engine/abort";

// The local stores: glossary, translation memory, history and the database under them.
export {
  clearGlossary,
  deleteGlossaryEntry,
  GLOSSARY_TERM_MAX_LENGTH,
  glossaryForPair,
  glossaryKey,
  glossaryTermFits,
  glossaryTermProblem,
  listGlossary,
  parseGlossaryKey,
  putGlossaryEntry,
  removeGlossaryEntry,
  type GlossaryEntry,
} from "./stores/glossary-store";
export { getTmStore, tmKey, type TmStore } from "./stores/tm-store";
export {
  addHistory,
  clearUnpinnedHistory,
  listHistory,
  putHistory,
  readAllHistory,
  removeHistory,
  setHistoryPinned,
  type HistoryEntry,
} from "./stores/history-store";
export {
  indexedDbFactory,
  openDatabase,
  runRequest,
  runTransaction,
  sharedConnection,
  type IdbDatabase,
  type IdbFactory,
} from "./stores/idb";

import type { TranslateOptions, TranslateResult } from "./orchestrator";

type TranslationCode = typeof import("./orchestrator");

let translationCode: Promise<TranslationCode> | undefined;

// Once at a time; after a failed load the next call tries again.
function translationModule(): Promise<TranslationCode> {
  return (translationCode ??= import("./orchestrator").catch((error: unknown) => {
    translationCode = undefined;
    throw error;
  }));
}

/** Loads the translation code ahead of the first `translate`; rejects when it cannot load. */
export async function loadTranslation(): Promise<void> {
  await translationModule();
}

/** Translates a whole text; a failure to load the translation code rejects like any other. */
export async function translate(text: string, options: TranslateOptions): Promise<TranslateResult> {
  return (await translationModule()).translate(text, options);
}
