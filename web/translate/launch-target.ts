// A fresh profile starts translating into the first language of the table that is not
// English. An engine with only some pairs (the Apertium engine) may not reach it, and the first
// run would fail; so while the target is still that unchosen default, a refused pair moves it to
// the first language of the table the engine does reach from the run's source.

import { LANGUAGES, type EngineAdapter } from "../pipeline/index";
import { errorMessage } from "../ui/errors";

// The engine's refusal names the pair as "<source> → <target>" in FLORES codes.
const REFUSED = /unsupported language pair: (\S+) → (\S+)/;

export function refusedPair(message: string): { source: string; target: string } | undefined {
  const match = REFUSED.exec(message);
  return match ? { source: match[1], target: match[2] } : undefined;
}

const PROBE = "Hello.";

/**
 * The first language of the table, other than English, the source and the refused target, into
 * which the engine translates from `source`; none when it reaches none, or fails otherwise.
 */
export async function firstReachableTarget(engine: EngineAdapter, source: string, refused: string): Promise<string | undefined> {
  for (const { flores } of LANGUAGES) {
    if (flores === "eng_Latn" || flores === source || flores === refused) continue;
    try {
      await engine.translate(PROBE, flores, source);
      return flores;
    } catch (error) {
      if (!refusedPair(errorMessage(error))) return undefined;
    }
  }
  return undefined;
}
