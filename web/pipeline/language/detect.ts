// Source-language detection for runs whose source is "auto": first by script, then by
// stop-words and diacritics for Latin-script text. It answers nothing when unsure, which
// the pipeline takes as English.

import { bcp47ToFlores } from "./languages";
import { lazyUregex, uregex } from "./unicode-regex";

/** Stop-words per language (BCP-47 tag), in scoring order: earlier lists win ties. */
export const DETECTION_STOPWORDS: ReadonlyArray<readonly [string, readonly string[]]> = Object.freeze([
  ["es", ["el", "la", "los", "las", "de", "que", "y", "en", "un", "una", "es", "está", "para", "con", "por", "cómo", "pero", "más", "este", "qué", "hola", "gracias", "puedes", "hacer"]],
  ["pt", ["o", "os", "da", "do", "dos", "em", "um", "uma", "é", "são", "não", "com", "para", "por", "mais", "você", "como", "isso", "que", "obrigado", "fazer", "pode", "quando"]],
  ["fr", ["le", "la", "les", "des", "une", "est", "et", "dans", "pour", "que", "vous", "je", "ne", "pas", "ce", "avec", "sur", "comment", "merci", "bonjour", "peux", "faire"]],
  ["de", ["der", "die", "das", "und", "ist", "nicht", "ein", "eine", "ich", "mit", "für", "auf", "sie", "werden", "auch", "aber", "wie", "was", "kannst", "danke", "bitte", "machen"]],
  ["it", ["il", "lo", "la", "gli", "le", "di", "che", "è", "per", "una", "non", "sono", "con", "come", "questo", "anche", "più", "cosa", "grazie", "ciao", "puoi", "fare"]],
  ["nl", ["de", "het", "een", "en", "van", "is", "niet", "met", "voor", "dat", "je", "op", "zijn", "ook", "maar", "hoe", "wat", "kun", "dank", "maken"]],
  ["pl", ["się", "nie", "jest", "na", "do", "to", "i", "w", "z", "że", "jak", "po", "ale", "czy", "być", "co", "mogę", "dzięki", "proszę", "zrobić"]],
  ["cs", ["je", "se", "na", "to", "v", "že", "s", "jak", "ale", "co", "být", "pro", "nebo", "já", "mohu", "děkuji", "prosím", "udělat"]],
  ["tr", ["bir", "ve", "bu", "için", "ne", "gibi", "ama", "daha", "çok", "var", "yok", "değil", "ben", "nasıl", "mısın", "teşekkür", "lütfen", "yapmak", "bana"]],
  ["id", ["yang", "dan", "di", "untuk", "ini", "itu", "dengan", "tidak", "ada", "saya", "bisa", "akan", "dari", "apa", "bagaimana", "terima", "kasih", "tolong", "membuat"]],
  ["vi", ["của", "và", "là", "không", "có", "được", "cho", "tôi", "bạn", "này", "làm", "thế", "nào", "cảm", "ơn", "giúp"]],
  ["ro", ["și", "în", "este", "nu", "cu", "pentru", "care", "mai", "un", "la", "de", "ce", "cum", "poți", "mulțumesc", "face"]],
  ["sv", ["och", "är", "att", "det", "en", "som", "inte", "på", "för", "med", "jag", "har", "hur", "vad", "kan", "tack", "göra"]],
  ["da", ["og", "er", "det", "en", "at", "ikke", "på", "for", "med", "jeg", "har", "til", "hvordan", "hvad", "kan", "tak", "lave"]],
  ["fi", ["ja", "on", "ei", "se", "että", "ole", "mutta", "minä", "sinä", "miten", "mitä", "voitko", "kiitos", "tehdä"]],
  ["hu", ["és", "az", "egy", "nem", "hogy", "van", "is", "de", "meg", "hogyan", "mit", "tudsz", "köszönöm", "kérlek", "csinálni"]],
  ["hr", ["je", "i", "u", "se", "na", "da", "za", "što", "kako", "ali", "ili", "ovo", "možeš", "hvala", "molim", "napraviti", "li", "sam", "pa", "nije", "će", "prije", "nemoj", "opet"]],
  ["sk", ["je", "sa", "na", "to", "v", "že", "ako", "ale", "čo", "byť", "pre", "alebo", "môžem", "ďakujem", "prosím", "urobiť"]],
  ["ms", ["yang", "dan", "di", "untuk", "ini", "itu", "dengan", "tidak", "ada", "saya", "boleh", "akan", "macam", "mana", "terima", "kasih", "buat"]],
  ["nb", ["og", "er", "det", "en", "å", "ikke", "på", "for", "med", "jeg", "har", "hvordan", "hva", "kan", "takk", "lage"]],
  ["ca", ["el", "la", "els", "les", "de", "que", "i", "en", "un", "una", "és", "per", "amb", "com", "però", "més", "això", "què", "gràcies", "pots", "fer"]],
  // Galician shares most short words with Portuguese and Spanish: its list holds the ones both
  // their lists hold, so that those cancel, and the ones only Galician writes, which decide.
  ["gl", ["o", "os", "da", "do", "dos", "é", "para", "por", "como", "que", "unha", "non", "máis", "moi", "xa", "tamén", "pola", "polo", "iso", "isto", "cando", "grazas", "hai", "dun", "dunha", "nunha", "coa", "cos", "persoa", "dereito", "dereitos", "calquera", "ningunha", "súa", "túa", "teño", "hoxe"]],
  ["eu", ["eta", "ez", "dut", "dute", "dira", "zen", "izan", "ere", "bat", "hau", "hori", "baina", "edo", "zer", "nola", "eskerrik", "asko", "mesedez", "egin", "behar", "nahi", "dago", "gaur", "bihar", "ditut", "dizut", "naiz", "zara", "nire", "zure", "oso", "dela", "duen", "eskubidea", "guztiek", "inork", "bere", "beste", "ditu", "dituzte", "zuen", "guztiak", "bezala", "baino", "gabe"]],
] as const);

export const DETECTION_ENGLISH: readonly string[] = Object.freeze([
  "the", "is", "are", "and", "of", "to", "in", "it", "you", "that", "for", "on", "with",
  "this", "what", "how", "can", "do", "my", "me", "a", "i", "not", "have", "be",
]);

/** Letters that give a language away, tested case-insensitively, in this order. */
export const DIACRITIC_HINTS: ReadonlyArray<{ readonly tag: string; readonly pattern: RegExp }> = Object.freeze(
  [
    { tag: "vi", pattern: /[ạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹđ]/iu },
    { tag: "tr", pattern: /[ğışİ]|[çö].*[çöüş]/iu },
    { tag: "pl", pattern: /[ąęłńśźż]/iu },
    { tag: "cs", pattern: /[ěščřžůď]/iu },
    { tag: "sk", pattern: /[ľĺŕô]/iu },
    { tag: "ro", pattern: /[ăâț]|ș/iu },
    { tag: "hu", pattern: /[őű]/iu },
    { tag: "pt", pattern: /[ãõ]/iu },
    { tag: "es", pattern: /[ñ¿¡]/iu },
    { tag: "de", pattern: /ß/iu },
  ].map(({ tag, pattern }) => {
    const compiled = lazyUregex(pattern);
    return Object.freeze({
      tag,
      get pattern() {
        return compiled();
      },
    });
  }),
);

/**
 * Stop-words of the table's Latin-script languages that detection never names. They are
 * only rivals: a named language must outscore every one of them, so an Afrikaans, Tagalog or
 * Hausa text does not come out as the Dutch, Slovak or Croatian it shares a few short words with.
 * Words that the named languages write freely without listing them (French "au", Spanish "ya",
 * German "nun") are left out: they would veto those languages' own text.
 */
export const DETECTION_RIVALS: ReadonlyArray<readonly [string, readonly string[]]> = Object.freeze([
  ["af", ["die", "nie", "'n", "’n", "vir", "sal", "hulle", "elkeen", "hierdie", "gebore", "wees", "reg", "regte", "sy", "mekaar", "deur", "teen", "geregtig"]],
  ["tl", ["ang", "ng", "mga", "ay", "at", "ito", "lahat", "bawat", "hindi", "nang", "kanyang", "isang", "tao", "karapatan"]],
  ["ha", ["kuma", "ko", "ba", "wani", "duk", "cikin", "kowane", "wanda", "mutum", "ce", "wannan", "yana", "ta", "hakkin"]],
  ["sw", ["wa", "kwa", "katika", "kila", "mtu", "haki", "cha", "bila", "yake", "hii", "kuwa"]],
  ["so", ["iyo", "ee", "ka", "ku", "waa", "oo", "ah", "ay", "uu", "kasta", "xaq", "ama", "qof", "ayuu", "loo"]],
  ["yo", ["ní", "àti", "láti", "gbogbo", "kí", "fún", "wọn", "kò", "tàbí", "ẹni", "lè", "ó"]],
  ["uz", ["uchun", "bilan", "har", "yoki", "hech", "ega", "inson", "huquqi", "qilish", "boʻlgan"]],
] as const);

const ENGLISH = new Set(DETECTION_ENGLISH);
const RIVALS = DETECTION_RIVALS.map(([tag, words]) => ({ tag, words: new Set(words) }));
/** Letters the other language of a close pair writes and this one never does. */
const EXCLUDED_LETTERS: Readonly<Record<string, RegExp>> = {
  cs: /[äľĺŕô]/iu,
  sk: /[řěů]/iu,
  pt: /ñ/iu,
  gl: /[ãõç]/iu,
};

const STOPWORDS = DETECTION_STOPWORDS.map(([tag, words]) => ({ tag, words: new Set(words) }));
const BULGARIAN_WORDS = lazyUregex(/\b(?:да|не|това|как|за|може|ще)\b/iu);

const LETTER = /\p{L}/u;
// Cyrillic letters of Kazakh that none of the other Cyrillic languages of the table writes, and
// those Mongolian shares with Kazakh only (Kazakh beside them writes і, Mongolian never does).
const KAZAKH_LETTERS = /[әғқңұһ]/giu;
const MONGOLIAN_LETTERS = /[өү]/giu;
// Azerbaijani's schwa, which no other language of the table writes.
const AZERBAIJANI_LETTER = /ə/giu;
// Latin letters written only by languages detection never names (Hausa hooked letters,
// Yoruba ṣ, the Uzbek turned comma): such a text is not one of the scored languages.
const UNSCORED_LETTERS = /[ɗɓƙƴṣʻ]/giu;

/** Letters a language alone writes, enough of them: two, or one in a short text. */
function ownLetters(text: string, letters: RegExp, length: number): boolean {
  const found = text.match(letters)?.length ?? 0;
  return found >= 2 || (found === 1 && length < 100);
}
const WORD = /[\p{L}'’]+/gu;

type Range = readonly [number, number];

function countChars(text: string, chars: string): number {
  let n = 0;
  for (const ch of text) if (chars.includes(ch)) n++;
  return n;
}

// Scripts that decide the language outright, tested in this order after Arabic and Cyrillic.
const SINGLE_SCRIPT: ReadonlyArray<readonly [Range, string]> = [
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

// East Asian text mixes scripts (kanji in Japanese, Latin product names), so a lower share wins.
const EAST_ASIAN: ReadonlyArray<readonly [Range, string]> = [
  [[0xac00, 0xd7af], "kor_Hang"],
  [[0x3040, 0x30ff], "jpn_Jpan"],
  [[0x4e00, 0x9fff], "zho_Hans"],
];

function stripCode(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/`[^`]+`/g, " ")
    .trim();
}

/** Code points per range, counted in one pass over the text. */
function rangeCounts(text: string, ranges: readonly Range[]): number[] {
  const counts = ranges.map(() => 0);
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    if (cp < 0x370) continue;
    for (let r = 0; r < ranges.length; r++) if (cp >= ranges[r][0] && cp <= ranges[r][1]) counts[r]++;
  }
  return counts;
}

const ARABIC: readonly Range[] = [[0x600, 0x6ff], [0x750, 0x77f]];
const CYRILLIC: Range = [0x400, 0x4ff];
const ALL_RANGES: readonly Range[] = [...ARABIC, CYRILLIC, ...SINGLE_SCRIPT.map(([r]) => r), ...EAST_ASIAN.map(([r]) => r)];

function detectByScript(text: string, letters: number): string | undefined {
  const wins = (count: number) => count >= 3 && count >= 0.4 * letters;
  const counts = rangeCounts(text, ALL_RANGES);

  if (wins(counts[0] + counts[1])) {
    const persian = countChars(text, "\u067e\u0686\u0698\u06af\u06cc\u06a9");
    const arabic = countChars(text, "\u0629\u064a\u0643\u0621\u0623\u0625");
    return persian >= arabic ? "fas_Arab" : "arb_Arab";
  }

  if (wins(counts[2])) {
    // Kazakh and Mongolian first: Kazakh writes і as Ukrainian does.
    if (ownLetters(text, KAZAKH_LETTERS, letters)) return "kaz_Cyrl";
    if (ownLetters(text, MONGOLIAN_LETTERS, letters)) return /і/iu.test(text) ? "kaz_Cyrl" : "mon_Cyrl";
    if (/[іїєґ]/iu.test(text)) return "ukr_Cyrl";
    if (/[јљњђћџ]/u.test(text)) return "srp_Cyrl";
    if (/ъ/u.test(text) && !/[ыэё]/u.test(text) && BULGARIAN_WORDS().test(text)) return "bul_Cyrl";
    return "rus_Cyrl";
  }

  const single = counts.slice(3, 3 + SINGLE_SCRIPT.length);
  for (let k = 0; k < SINGLE_SCRIPT.length; k++) if (wins(single[k])) return SINGLE_SCRIPT[k][1];

  const eastAsian = counts.slice(3 + SINGLE_SCRIPT.length);
  for (let k = 0; k < EAST_ASIAN.length; k++) {
    const count = eastAsian[k];
    if (count >= 2 && count >= 0.3 * letters) return EAST_ASIAN[k][1];
  }
  return undefined;
}

export function detectLanguage(text: string): string | undefined {
  if (!text.trim()) return undefined;
  // Composed first: decomposed text would hide its diacritics from the hints and stop-words.
  const clean = stripCode(text.trim().normalize("NFC"));
  if (!clean) return undefined;

  let letters = 0;
  for (const ch of clean) if (LETTER.test(ch)) letters++;
  const byScript = detectByScript(clean, Math.max(letters, 1));
  if (byScript) return byScript;

  if (ownLetters(clean, AZERBAIJANI_LETTER, letters)) return "aze_Latn";
  if (ownLetters(clean, UNSCORED_LETTERS, letters)) return undefined;

  const hints = DIACRITIC_HINTS.filter((h) => h.pattern.test(clean));
  const words = clean.toLowerCase().match(WORD) ?? [];
  if (words.length < 3) return hints.length ? bcp47ToFlores(hints[0].tag) : undefined;

  const counted = words.slice(0, 80);
  const english = counted.filter((w) => ENGLISH.has(w)).length;
  const scores = STOPWORDS.map(({ tag, words: list }) => ({
    tag,
    score: EXCLUDED_LETTERS[tag]?.test(clean) ? 0 : counted.filter((w) => list.has(w)).length,
  }));

  let best = scores[0];
  for (const s of scores) if (s.score > best.score) best = s;
  const runnerUp = scores.map((s) => s.score).sort((a, b) => b - a)[1];

  let bestTag = best.tag;
  let bestScore = best.score;
  for (const hint of hints.filter((h) => !EXCLUDED_LETTERS[h.tag]?.test(clean))) {
    if (hint.tag === bestTag) bestScore += 2;
    else if (bestScore === 0) {
      bestTag = hint.tag;
      bestScore = 2;
    }
  }

  // A language the table holds but detection does not name may share the best one's short
  // words ("die" is Afrikaans and German): only its words that the best language does not
  // use count against it, and unless the best scores more than twice as many, nothing is named.
  const own = STOPWORDS.find((s) => s.tag === bestTag)!.words;
  const rival = Math.max(...RIVALS.map(({ words: list }) => counted.filter((w) => list.has(w) && !own.has(w)).length));
  if (2 * rival >= bestScore) return undefined;

  const clear = bestScore >= 2 && bestScore > english && bestScore >= runnerUp + 1;
  // Indonesian and Malay share most stop-words, so a tie between them still counts.
  const malayic = (bestTag === "id" || bestTag === "ms") && bestScore >= 3 && bestScore > english && bestScore >= runnerUp;
  return clear || malayic ? bcp47ToFlores(bestTag) : undefined;
}
