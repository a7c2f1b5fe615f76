// Edits of the source sentence before it reaches the engine: all-capitals text goes to
// sentence case, a negation tied to "until" becomes a positive "only after", and known
// idioms are replaced by their plain meaning. Each is cheaper than repairing the draft.

import { casingLocale, entryFor } from "../language/languages";
import { INVERSION_PATTERNS, anyPatternMatches } from "../language/markers";
import { lazyUregex } from "../language/unicode-regex";

export interface Rewrite {
  readonly pattern: RegExp;
  readonly replacement: string;
}

const rewrite = (source: RegExp, replacement: string): Rewrite => {
  const pattern = lazyUregex(source);
  return Object.freeze({
    get pattern() {
      return pattern();
    },
    replacement,
  });
};

export const NEGATION_REWRITES: Readonly<Record<string, readonly Rewrite[]>> = Object.freeze({
  eng: Object.freeze([
    rewrite(/\b(will|shall|can|may)\s+not\s+((?:be\s+)?\w+(?:ed|en|n)?)\s+until\b/giu, "$1 $2 only after"),
    rewrite(/\bcannot\s+((?:be\s+)?\w+(?:ed|en|n)?)\s+until\b/giu, "can $1 only after"),
    rewrite(/\bwon't\s+((?:be\s+)?\w+(?:ed|en|n)?)\s+until\b/giu, "will $1 only after"),
    rewrite(/\b(is|are)\s+not\s+(\w+(?:ed|en))\s+until\b/giu, "$1 $2 only after"),
  ]),
  // لن must be a word of its own (or carry the conjunction و or ف): inside a word such as
  // أعلن it is no negation, and rewriting it would corrupt the word.
  arb: Object.freeze([rewrite(/(?<=(?:^|[^\p{L}\p{M}])[وف]?)لن\s+([^.!؟،]*?)\s*إلا\s+بعد/gu, "سوف $1 فقط بعد")]),
});

export const IDIOMS: Readonly<Record<string, ReadonlyArray<readonly [string, string]>>> = Object.freeze({
  eng: [
    ["strike while the iron is hot", "act quickly while the opportunity lasts"],
    ["bite the bullet", "accept the hardship and proceed"],
    ["spill the beans", "reveal the secret"],
    ["raining cats and dogs", "raining very heavily"],
    ["once in a blue moon", "very rarely"],
    ["the ball is in your court", "it is your turn to act"],
    ["cost an arm and a leg", "cost a very large amount"],
    ["let the cat out of the bag", "reveal the secret"],
    ["burn the midnight oil", "work late into the night"],
    ["a blessing in disguise", "a hidden benefit"],
    ["Break a leg", "Good luck"],
    ["break a leg", "good luck"],
    ["under the weather", "slightly ill"],
    ["call it a day", "stop for the day"],
    ["beat around the bush", "avoid the main point"],
    ["not rocket science", "not difficult"],
    ["hang in there", "stay strong"],
  ],
  tha: [
    ["น้ำขึ้นให้รีบตัก", "รีบทำตอนที่ยังมีโอกาส"],
    ["ปิดทองหลังพระ", "ทำความดีโดยไม่หวังให้ใครเห็น"],
    ["จับปลาสองมือ", "พยายามทำสองอย่างพร้อมกันจนอาจเสียทั้งคู่"],
    ["วัวหายล้อมคอก", "แก้ไขหลังจากเกิดความเสียหายแล้ว"],
  ],
  vie: [
    ["Nước đến chân mới nhảy", "Đợi đến phút cuối mới chịu hành động"],
    ["nước đến chân mới nhảy", "đợi đến phút cuối mới chịu hành động"],
    ["Có công mài sắt, có ngày nên kim", "Kiên trì làm việc thì sẽ thành công"],
    ["Ăn quả nhớ kẻ trồng cây", "Hãy biết ơn người đã giúp đỡ mình"],
  ],
  fas: [
    ["کار از محکمکاری عیب نمیکند", "احتیاط بیشتر هیچوقت ضرر ندارد"],
    ["از این ستون به آن ستون فرج است", "با کمی صبر ممکن است راهحلی پیدا شود"],
    ["دیگ به دیگ میگوید رویت سیاه", "کسی که خودش عیب دارد از عیب دیگران انتقاد میکند"],
    ["آب از سرش گذشته", "وضعیت او دیگر قابل جبران نیست"],
  ],
  arb: [
    ["من أمّن العقوبة أساء الأدب", "من لا يخاف العقاب يسيء التصرف"],
    ["رجع بخفي حنين", "عاد خائبًا دون أن يحقق شيئًا"],
    ["يد واحدة لا تصفق", "لا يمكن إنجاز الأمر دون تعاون"],
    ["الطيور على أشكالها تقع", "الأشخاص المتشابهون ينجذبون إلى بعضهم"],
  ],
  zho: [
    ["亡羊补牢", "出了问题后及时补救"],
    ["画蛇添足", "做多余的事反而坏事"],
    ["守株待兔", "不主动努力而空等机会"],
    ["临时抱佛脚", "事到临头才仓促准备"],
  ],
  jpn: [
    ["猿も木から落ちる", "熟練した人でも失敗することがある"],
    ["石の上にも三年", "辛抱強く続ければ成果が出る"],
    ["猫の手も借りたい", "非常に忙しくて人手が足りない"],
  ],
  kor: [
    ["소 잃고 외양간 고친다", "문제가 생긴 뒤에야 뒤늦게 대비한다"],
    ["식은 죽 먹기", "아주 쉬운 일"],
    ["가는 말이 고와야 오는 말이 곱다", "내가 정중하게 말해야 상대도 정중하게 답한다"],
  ],
  rus: [
    ["куй железо, пока горячо", "действуй, пока есть возможность"],
    ["после дождичка в четверг", "практически никогда"],
    ["не в своей тарелке", "чувствовать себя неловко"],
  ],
  tur: [
    ["damlaya damlaya göl olur", "küçük birikimler zamanla büyür"],
    ["ayağını yorganına göre uzat", "imkânların ölçüsünde harca"],
  ],
  spa: [
    ["a quien madruga, Dios le ayuda", "quien actúa temprano consigue ventaja"],
    ["estar en las nubes", "estar distraído"],
    ["tomar el pelo", "engañar en broma"],
  ],
  fra: [
    ["il pleut des cordes", "il pleut très fort"],
    ["poser un lapin", "ne pas venir à un rendez-vous sans prévenir"],
    ["avoir le cafard", "se sentir triste"],
  ],
  deu: [
    ["die Daumen drücken", "viel Glück wünschen"],
    ["ins Gras beißen", "sterben"],
    ["Tomaten auf den Augen haben", "das Offensichtliche nicht sehen"],
  ],
});

const ZWNJ = "\u200c";
const escapeChar = (ch: string) => ch.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

// Idioms match exactly, case included, except that zero-width non-joiners are ignored:
// Persian writes them inside compounds (نمی‌کند, محکم‌کاری), and a text written with or
// without them is the same text to its reader.
function idiomPattern(idiom: string): RegExp {
  const chars = [...idiom.replaceAll(ZWNJ, "")].map(escapeChar);
  return new RegExp(chars.join(`${ZWNJ}?`), "gu");
}

const IDIOM_PATTERNS: Readonly<Record<string, ReadonlyArray<readonly [RegExp, string]>>> = Object.fromEntries(
  Object.entries(IDIOMS).map(([lang, list]) => [lang, list.map(([idiom, plain]) => [idiomPattern(idiom), plain] as const)]),
);

const LETTER = /\p{L}/u;

/** Up to 80 long, at least 3 letters, and every letter a capital that has a small form. */
export function isAllCaps(text: string): boolean {
  if (text.length > 80) return false;
  let letters = 0;
  for (const ch of text) {
    if (!LETTER.test(ch)) continue;
    if (ch !== ch.toUpperCase() || ch === ch.toLowerCase()) return false;
    letters++;
  }
  return letters >= 3;
}

const lower = (text: string, locale: string | undefined) =>
  locale ? text.toLocaleLowerCase(locale) : text.toLowerCase();
const upper = (text: string, locale: string | undefined) =>
  locale ? text.toLocaleUpperCase(locale) : text.toUpperCase();

export function toSentenceCase(text: string, code: string): string {
  const locale = casingLocale(code);
  const lowered = lower(text, locale);
  return lowered.replace(/\p{L}/u, (ch) => upper(ch, locale));
}

export function toUpperCaseFor(text: string, code: string): string {
  return upper(text, casingLocale(code));
}

const collapseSpaces = (text: string) => text.replace(/ {2,}/g, " ");

export function rewriteNegation(text: string, source: string): string {
  const rewrites = entryFor(NEGATION_REWRITES, source);
  if (!rewrites || !anyPatternMatches(Object.values(INVERSION_PATTERNS), text)) return text;
  let out = text;
  for (const { pattern, replacement } of rewrites) out = out.replace(pattern, replacement);
  // The pipeline takes any change as a rewritten negation, so spaces are tidied only
  // after a rewrite actually applied.
  return out === text ? text : collapseSpaces(out);
}

export function plainIdioms(text: string, source: string): string {
  const idioms = entryFor(IDIOM_PATTERNS, source);
  if (!idioms) return text;
  let out = text;
  // A function replacement keeps any "$" in a plain meaning literal.
  for (const [pattern, plain] of idioms) out = out.replace(pattern, () => plain);
  return out;
}
