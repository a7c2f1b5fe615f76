// The pipeline's public surface: pages import everything from here.
//
// A page's first screen needs only the language table and a few helpers. The bundler leaves
// out of a page's start-up code every module here it does not use (vite.config.ts holds that
// the pipeline's modules do nothing on import), and the translation code proper, the
// orchestrator with its guards, repairs and detection, comes only through `translate`,
// which loads it on its first call; `loadTranslation` fetches it ahead, once a page has painted.

export * from "./engine/abort";
export * from "./engine/adapters";
export * from "./guards/consistency";
export * from "./language/detect";
export * from "./repairs/finish";
export * from "./repairs/fixes";
export * from "./stores/glossary-store";
export * from "./guards/guard-warnings";
export * from "./guards/guards";
export * from "./engine/host";
export * from "./engine/judge";
export * from "./repairs/label-repairs";
export * from "./language/languages";
export * from "./language/markers";
export * from "./guards/meaning-guards";
export * from "./guards/sentence-warnings";
export * from "./orchestrator";
export * from "./text/preedits";
export * from "./repairs/register";
export * from "./repairs/repair-tokens";
export * from "./repairs/repairs";
export * from "./text/segment";
export * from "./text/shield";
export * from "./text/ocr-cleanup";
export * from "./status";
export * from "./stores/tm-store";
export * from "./stores/idb";
export * from "./turns";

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
// Shadows the orchestrator's own, which the star export above would otherwise offer.
export async function translate(text: string, options: TranslateOptions): Promise<TranslateResult> {
  return (await translationModule()).translate(text, options);
}
