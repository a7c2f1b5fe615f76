// The plain documented detection rule, kept as the yardstick the shipped detector must never
// fall below: script shares, then the stop-word and diacritic scores with a lead of one, over
// the documented stop-word lists, with none of the shipped detector's further checks (no
// composition, no rival languages, no excluded letters, no languages named by their own
// letters, no stop-words beyond the documented ones). Words the shipped lists add must not
// cost another language a right answer or add a wrong one.

import { bcp47ToFlores } from "../../web/pipeline/index";

const STOPWORDS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ["es", ["el", "la", "los", "las", "de", "que", "y", "en", "un", "una", "es", "está", "para", "con", "por", "cómo", "pero", "más", "este", "qué", "hola", "gracias", "puedes", "hacer"]],
  ["pt", ["o", "os", "da", "do", "dos", "em", "um", "uma", "é", "são", "não", "com", "para", "por", "mais", "você", "como", "isso", "que", "obrigado", "fazer", "pode"]],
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
  ["hr", ["je", "i", "u", "se", "na", "da", "za", "što", "kako", "ali", "ili", "ovo", "možeš", "hvala", "molim", "napraviti"]],
  ["sk", ["je", "sa", "na", "to", "v", "že", "ako", "ale", "čo", "byť", "pre", "alebo", "môžem", "ďakujem", "prosím", "urobiť"]],
  ["ms", ["yang", "dan", "di", "untuk", "ini", "itu", "dengan", "tidak", "ada", "saya", "boleh", "akan", "macam", "mana", "terima", "kasih", "buat"]],
  ["nb", ["og", "er", "det", "en", "å", "ikke", "på", "for", "med", "jeg", "har", "hvordan", "hva", "kan", "takk", "lage"]],
  ["ca", ["el", "la", "els", "les", "de", "que", "i", "en", "un", "una", "és", "per", "amb", "com", "però", "més", "això", "què", "gràcies", "pots", "fer"]],
];

const ENGLISH: readonly string[] = [
  "the", "is", "are", "and", "of", "to", "in", "it", "you", "that", "for", "on", "with",
  "this", "what", "how", "can", "do", "my", "me", "a", "i", "not", "have", "be",
];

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
  const english = counted.filter((w) => ENGLISH.includes(w)).length;
  const scores = STOPWORDS.map(([tag, list]) => ({ tag, score: counted.filter((w) => list.includes(w)).length }));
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
