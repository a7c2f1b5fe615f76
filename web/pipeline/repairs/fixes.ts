// Fixes applied to a translation after the engine: orthography slips of some target
// languages, and a few mistranslations that only the source sentence's context reveals.

import { entryFor } from "../language/languages";
import type { Rewrite } from "../text/preedits";
import { lazyUregex } from "../language/unicode-regex";

export interface ContextFix extends Rewrite {
  /** The fix applies only when this occurs in the source sentence. */
  readonly cue: RegExp;
}

const fix = (source: RegExp, replacement: string): Rewrite => {
  const pattern = lazyUregex(source);
  return Object.freeze({
    get pattern() {
      return pattern();
    },
    replacement,
  });
};

const ZWNJ = "\u200c";

// Persian informal second-person endings that become the plural (polite) form. The prefix
// می or نمی must begin the word, and the non-joiner the spacing fix puts after it is kept.
const PERSIAN_ENDINGS: ReadonlyArray<readonly [string, string]> = [
  ["شوی", "شوید"],
  ["مانی", "مانید"],
  ["روی", "روید"],
  ["آیی", "آیید"],
  ["کنی", "کنید"],
  ["بینی", "بینید"],
  ["دانی", "دانید"],
  ["توانی", "توانید"],
  ["گیری", "گیرید"],
  ["دهی", "دهید"],
];

export const ORTHOGRAPHY_FIXES: Readonly<Record<string, readonly Rewrite[]>> = Object.freeze({
  arb: Object.freeze([fix(/ی/gu, "ي"), fix(/ک/gu, "ك")]),
  zho: Object.freeze([
    fix(/(?<=[\u4e00-\u9fff\u3000-\u303f])\s*,\s*/gu, "，"),
    fix(/(?<=[\u4e00-\u9fff])\s*\.(?=\s|$)/gu, "。"),
    fix(/(?<=[\u4e00-\u9fff])\s*\?(?=\s|$)/gu, "？"),
    fix(/(?<=[\u4e00-\u9fff])\s*!(?=\s|$)/gu, "！"),
    fix(/(?<=[。，？！、])\s+(?=[\u4e00-\u9fff\u3000-\u303f])/gu, ""),
  ]),
  jpn: Object.freeze([
    fix(/(?<=[\u4e00-\u9fff\u3040-\u30ff])\s*,\s*/gu, "、"),
    fix(/(?<=[\u4e00-\u9fff\u3040-\u30ff])\s*\.(?=\s|$)/gu, "。"),
    fix(/(?<=[\u4e00-\u9fff\u3040-\u30ff])\s*\?(?=\s|$)/gu, "？"),
    fix(/(?<=[\u4e00-\u9fff\u3040-\u30ff])\s*!(?=\s|$)/gu, "！"),
    fix(/(?<=[。，？！、])\s+(?=[\u4e00-\u9fff\u3040-\u30ff])/gu, ""),
  ]),
  vie: Object.freeze([
    fix(/một số lượng ngày càng tăng (?:các|những) /gu, "ngày càng nhiều "),
    fix(/khả năng của (.{1,60}?) để /gu, "khả năng của $1 trong việc "),
  ]),
  fas: Object.freeze([
    fix(/ي/gu, "ی"),
    fix(/ك/gu, "ک"),
    // Only a word-initial می is the verbal prefix: the same letters end words such as
    // اسلامی or گرامی, which must not be glued to the next word.
    fix(/(?<![\p{L}\p{M}])می (\S)/gu, `می${ZWNJ}$1`),
    fix(/(?<![\p{L}\p{M}])نمی (\S)/gu, `نمی${ZWNJ}$1`),
    ...PERSIAN_ENDINGS.map(([informal, plural]) =>
      fix(new RegExp(`(?<![\\p{L}\\p{M}])(ن?می${ZWNJ}?)${informal}(?=[\\s.,!?؟…و]|$)`, "gu"), `$1${plural}`),
    ),
  ]),
});

const contextFix = (cueSource: RegExp, source: RegExp, replacement: string): ContextFix => {
  const cue = lazyUregex(cueSource);
  const pattern = lazyUregex(source);
  return Object.freeze({
    get cue() {
      return cue();
    },
    get pattern() {
      return pattern();
    },
    replacement,
  });
};

export const CONTEXT_FIXES: Readonly<Record<string, readonly ContextFix[]>> = Object.freeze({
  tur: Object.freeze([
    contextFix(
      /\bexport\b[^.!?]*\b(?:data|files?|settings|history|documents?|projects?)\b|\b(?:data|files?)\b[^.!?]*\bexport/iu,
      /ihraç edebilirsiniz/gu,
      "dışa aktarabilirsiniz",
    ),
  ]),
  fas: Object.freeze([
    contextFix(
      /\b(?:remaining|account|available|outstanding|credit|wallet)\s+balance\b|\bbalance\s+(?:due|remaining)\b/iu,
      /(?:^|(?<=\s))توازن(?=\s|$|[،.؛])/gu,
      "موجودی",
    ),
    // Plurals such as بلیط‌ها are written with a non-joiner before ها, or without one.
    contextFix(
      /^\s*cancel(?:lation|lations)\b/iu,
      /(?:^|(?<=\s))(?:بلیط?\u200c?ها(?:یی|ی)?|بلیط|رزرو\u200c?ها(?:یی|ی)?|رزرو)(?:\s+نهایی\s+شده)?(?=\s|$|[،.؛])/gu,
      "درخواستهای لغو",
    ),
  ]),
});

const collapseSpaces = (text: string) => text.replace(/ {2,}/gu, " ");

export function applyOrthography(text: string, target: string): string {
  const fixes = entryFor(ORTHOGRAPHY_FIXES, target);
  if (!fixes) return text;
  let out = text;
  for (const { pattern, replacement } of fixes) out = out.replace(pattern, replacement);
  return collapseSpaces(out);
}

export function applyContextFixes(text: string, source: string, target: string): string {
  const fixes = entryFor(CONTEXT_FIXES, target);
  if (!fixes) return text;
  let out = text;
  for (const { cue, pattern, replacement } of fixes) {
    if (cue.test(source)) out = out.replace(pattern, replacement);
  }
  return out;
}
