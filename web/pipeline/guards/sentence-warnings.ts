// The warnings of one guarded sentence, in the order the user reads them, and the repetition
// warning withdrawn once later cuts made it untrue.

import {
  LOOPING_WARNING,
  type QualityWarning,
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
): QualityWarning[] {
  const warnings: QualityWarning[] = [];
  const add = (text: string | undefined): void => {
    if (text) warnings.push({ text });
  };
  add(lostTextsWarning(lost));
  if (d.looped || cleaned) add(LOOPING_WARNING);
  const numbers = checkNumbers(d.source, finalText);
  if (!numbers.ok) add(missingNumbersWarning(d.source, finalText, numbers.missing));
  if (!NO_ADDED_NUMBERS_CHECK.test(source) && !NO_ADDED_NUMBERS_CHECK.test(target)) {
    add(addedNumbersWarning(addedNumbers(d.source, finalText)));
  }
  // The marker patterns are written in composed form; decomposed text would hide its words.
  const sourceText = d.source.normalize("NFC");
  const outputText = finalText.normalize("NFC");
  for (const w of negationWarnings(sourceText, source, outputText, target, d.inversion)) add(w);
  if (d.negationRewritten && hasWithin(outputText, target)) add(WITHIN_WARNING);
  if (isRepeating(finalText)) warnings.push({ text: REPETITION_WARNING, kind: "repetition" });
  for (const w of meaningGuardWarnings(sourceText, source, outputText, target)) add(w);
  warnings.push(...straySplitWarnings(d.source, finalText));
  return warnings;
}

const isRepeating = (text: string): boolean => isSelfDoubling(text) || isParaphraseRepeat(text);

/** The warnings without the repetition warning when `text` no longer repeats itself; undefined when nothing changes. */
export function withoutStaleRepetition(
  text: string,
  warnings: readonly QualityWarning[],
): QualityWarning[] | undefined {
  if (!text || !warnings.some((w) => w.kind === "repetition") || isRepeating(text)) return undefined;
  return warnings.filter((w) => w.kind !== "repetition");
}
