// One text of a Pictures, PDF or Batch run through the pipeline, as those tabs all send it.
import { SameLanguageError, abortError, getTmStore, translate, type EngineAdapter, type GlossaryEntry, type SignalLike } from "../pipeline/index";

export interface RunTextOptions {
  target: string;
  tier: string;
  engine: EngineAdapter;
  signal: SignalLike;
  glossary: readonly GlossaryEntry[];
}

/**
 * The translation of one text. A text already in the target language is kept as it is; an
 * answer that arrives after Stop is dropped, so nothing finished after the stop is shown.
 */
export async function translateRunText(text: string, options: RunTextOptions): Promise<string> {
  if (options.signal.aborted) throw abortError();
  let translation: string;
  try {
    translation = (
      await translate(text, {
        source: "auto",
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
    translation = text;
  }
  if (options.signal.aborted) throw abortError();
  return translation;
}
