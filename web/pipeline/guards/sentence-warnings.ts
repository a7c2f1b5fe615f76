// The warnings of one guarded sentence, in the order the user reads them, and the repetition
// warning withdrawn once later cuts made it untrue.

import {
  LOOPING_WARNING,
  REPETITION_WARNING,
  WITHIN_WARNING,
  addedNumbersWarning,
  lostTextsWarning,
  missingNumbersWarning,
} from "./guard-warnings";
import { addedNumbers, checkNumbers, hasWithin, isParaphraseRepeat, isSelfDoubling } from "./guards";
import { meaningGuardWarnings, negationWarnings, straySplitWarnings } from "./meaning-guards";

const NO_ADDED_NUMBERS_CHECK = /^(?:zho|jpn|tha|kor)/;

/** What the guards know of a drafted sentence besides its final text. */
export interface GuardedDraft {
  source: string;
  looped: boolean;
  inversion: boolean;
  negationRewritten: boolean;
}

/** `lost`: the terms and protected texts the engine dropped from the sentence. */
export function sentenceWarnings(
  d: GuardedDraft,
  finalText: string,
  source: string,
  target: string,
  cleaned: boolean,
  lost: readonly string[],
): string[] {
  const warnings: string[] = [];
  const lostWarning = lostTextsWarning(lost);
  if (lostWarning) warnings.push(lostWarning);
  if (d.looped || cleaned) warnings.push(LOOPING_WARNING);
  const numbers = checkNumbers(d.source, finalText);
  if (!numbers.ok) {
    const w = missingNumbersWarning(d.source, finalText, numbers.missing);
    if (w) warnings.push(w);
  }
  if (!NO_ADDED_NUMBERS_CHECK.test(source) && !NO_ADDED_NUMBERS_CHECK.test(target)) {
    const w = addedNumbersWarning(addedNumbers(d.source, finalText));
    if (w) warnings.push(w);
  }
  // The marker patterns are written in composed form; decomposed text would hide its words.
  const sourceText = d.source.normalize("NFC");
  const outputText = finalText.normalize("NFC");
  warnings.push(...negationWarnings(sourceText, source, outputText, target, d.inversion));
  if (d.negationRewritten && hasWithin(outputText, target)) warnings.push(WITHIN_WARNING);
  if (isSelfDoubling(finalText) || isParaphraseRepeat(finalText)) warnings.push(REPETITION_WARNING);
  warnings.push(...meaningGuardWarnings(sourceText, source, outputText, target));
  warnings.push(...straySplitWarnings(d.source, finalText));
  return warnings;
}

/** The warnings without the repetition warning when `text` no longer repeats itself; undefined when nothing changes. */
export function withoutStaleRepetition(text: string, warnings: readonly string[]): string[] | undefined {
  if (!text || !warnings.includes(REPETITION_WARNING)) return undefined;
  if (isSelfDoubling(text) || isParaphraseRepeat(text)) return undefined;
  return warnings.filter((w) => w !== REPETITION_WARNING);
}
