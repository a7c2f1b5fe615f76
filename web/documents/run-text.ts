// One text of a Documents, Pictures, PDF or Batch run through the pipeline, as those tabs all send it.
import {
  SameLanguageError,
  abortError,
  detectLanguage,
  getTmStore,
  translate,
  type EngineAdapter,
  type GlossaryEntry,
  type SignalLike,
} from "../pipeline/index";

export interface RunTextOptions {
  /** The document's language, detected once for all its texts; "auto" (the default) detects each text. */
  source?: string;
  target: string;
  tier: string;
  engine: EngineAdapter;
  signal: SignalLike;
  glossary: readonly GlossaryEntry[];
}

/** The pipeline's translation of one text; a text already in the target language is kept as it is. */
export async function translateKeepingTarget(text: string, options: RunTextOptions): Promise<string> {
  const source = options.source ?? "auto";
  // A quotation in the target language inside a document of another one stays as written.
  if (source !== "auto" && detectLanguage(text) === options.target) return text;
  try {
    return (
      await translate(text, {
        source,
        target: options.target,
        tier: options.tier,
        engine: options.engine,
        signal: options.signal,
        glossary: options.glossary,
        tm: getTmStore(),
      })
    ).text;
  } catch (error) {
    if (!(error instanceof SameLanguageError) || options.signal.aborted) throw error;
    return text;
  }
}

/**
 * The translation of one text of a run. An answer that arrives after Stop is dropped, so
 * nothing finished after the stop is shown.
 */
export async function translateRunText(text: string, options: RunTextOptions): Promise<string> {
  if (options.signal.aborted) throw abortError();
  const translation = await translateKeepingTarget(text, options);
  if (options.signal.aborted) throw abortError();
  return translation;
}
