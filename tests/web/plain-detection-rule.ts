// The plain documented detection rule, kept as the yardstick the shipped detector must never
// fall below: script shares, then the stop-word and diacritic scores with a lead of one,
// with none of the shipped detector's further checks (no composition, no rival languages,
// no excluded letters, no Kazakh or Mongolian letters).

import { DETECTION_ENGLISH, DETECTION_STOPWORDS, bcp47ToFlores } from "../../web/pipeline/index";

type Range = readonly [number, number];

const HINTS: ReadonlyArray<readonly [string, RegExp]> = [
  ["vi", /[ạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹđ]/i],
  ["tr", /[ğışİ]|[çö].*[çöüş]/i],
  ["pl", /[ąęłńśźż]/i],
  ["cs", /[ěščřžůď]/i],
  ["sk", /[ľĺŕô]/i],
  ["ro", /[ăâț]|ș/i],
  ["hu", /[őű]/i],
  ["pt", /[ãõ]/i],
  ["es", /[ñ¿¡]/i],
  ["de", /ß/],
];

const SCRIPTS: ReadonlyArray<readonly [Range, string]> = [
  [[0x370, 0x3ff], "ell_Grek"],
  [[0x590, 0x5ff], "heb_Hebr"],
  [[0x900, 0x97f], "hin_Deva"],
  [[0x980, 0x9ff], "ben_Beng"],
  [[0xa80, 0xaff], "guj_Gujr"],
  [[0xb80, 0xbff], "tam_Taml"],
  [[0xc00, 0xc7f], "tel_Telu"],
  [[0xc80, 0xcff], "kan_Knda"],
  [[0xd00, 0xd7f], "mal_Mlym"],
  [[0xe00, 0xe7f], "tha_Thai"],
  [[0x530, 0x58f], "hye_Armn"],
  [[0x10a0, 0x10ff], "kat_Geor"],
  [[0x1200, 0x137f], "amh_Ethi"],
];

const EAST_ASIAN: ReadonlyArray<readonly [Range, string]> = [
  [[0xac00, 0xd7af], "kor_Hang"],
  [[0x3040, 0x30ff], "jpn_Jpan"],
  [[0x4e00, 0x9fff], "zho_Hans"],
];

function count(text: string, ranges: readonly Range[]): number {
  let n = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    if (ranges.some(([lo, hi]) => cp >= lo && cp <= hi)) n++;
  }
  return n;
}

function countOf(text: string, chars: string): number {
  let n = 0;
  for (const ch of text) if (chars.includes(ch)) n++;
  return n;
}

export function plainDetectLanguage(text: string): string | undefined {
  if (!text.trim()) return undefined;
  const clean = text
    .trim()
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/`[^`]+`/g, " ")
    .trim();
  if (!clean) return undefined;

  const letters = Math.max(1, clean.match(/\p{L}/gu)?.length ?? 0);
  const wins = (n: number) => n >= 3 && n >= 0.4 * letters;

  if (wins(count(clean, [[0x600, 0x6ff], [0x750, 0x77f]]))) {
    const persian = countOf(clean, "\u067e\u0686\u0698\u06af\u06cc\u06a9");
    const arabic = countOf(clean, "\u0629\u064a\u0643\u0621\u0623\u0625");
    return persian >= arabic ? "fas_Arab" : "arb_Arab";
  }
  if (wins(count(clean, [[0x400, 0x4ff]]))) {
    if (/[іїєґ]/i.test(clean)) return "ukr_Cyrl";
    if (/[јљњђћџ]/.test(clean)) return "srp_Cyrl";
    if (/ъ/.test(clean) && !/[ыэё]/.test(clean) && /(?<!\p{L})(?:да|не|това|как|за|може|ще)(?!\p{L})/iu.test(clean)) return "bul_Cyrl";
    return "rus_Cyrl";
  }
  for (const [range, code] of SCRIPTS) if (wins(count(clean, [range]))) return code;
  for (const [range, code] of EAST_ASIAN) {
    const n = count(clean, [range]);
    if (n >= 2 && n >= 0.3 * letters) return code;
  }

  const hints = HINTS.filter(([, pattern]) => pattern.test(clean)).map(([tag]) => tag);
  const words = clean.toLowerCase().match(/[\p{L}'’]+/gu) ?? [];
  if (words.length < 3) return hints.length ? bcp47ToFlores(hints[0]) : undefined;

  const counted = words.slice(0, 80);
  const english = counted.filter((w) => DETECTION_ENGLISH.includes(w)).length;
  const scores = DETECTION_STOPWORDS.map(([tag, list]) => ({ tag, score: counted.filter((w) => list.includes(w)).length }));
  let best = scores[0];
  for (const s of scores) if (s.score > best.score) best = s;
  const runnerUp = scores.map((s) => s.score).sort((a, b) => b - a)[1];

  let bestTag = best.tag;
  let bestScore = best.score;
  for (const tag of hints) {
    if (tag === bestTag) bestScore += 2;
    else if (bestScore === 0) {
      bestTag = tag;
      bestScore = 2;
    }
  }

  const clear = bestScore >= 2 && bestScore > english && bestScore >= runnerUp + 1;
  const malayic = (bestTag === "id" || bestTag === "ms") && bestScore >= 3 && bestScore > english && bestScore >= runnerUp;
  return clear || malayic ? bcp47ToFlores(bestTag) : undefined;
}
