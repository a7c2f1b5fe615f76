// Fixed patterns for the meaning-bearing words the guards and the negation pre-edit look
// for. Per-language tables are keyed by the first three letters of a FLORES code; a
// language missing from a table has no pattern there. Every pattern is compiled through
// `uregex`, so \b and \w count letters, marks and digits of every script.
//
// Persian writes a zero-width non-joiner (U+200C) between a verbal prefix and its stem
// (می‌توان, می‌شود) and inside some compounds; our own orthography fixes insert it, so
// the Persian patterns accept it wherever they accept a space or a run-together spelling.

import { lazyPatternList, lazyPatternRecord } from "./unicode-regex";

type PatternTable = Readonly<Record<string, RegExp>>;

const table = (entries: Record<string, RegExp>): PatternTable => lazyPatternRecord(entries);

/** A text is sense-critical when any of these occurs in it, whatever its language. */
export const SENSE_CRITICAL_PATTERNS: readonly RegExp[] = lazyPatternList([
  // English negations
  /\b(?:not|never|no longer|none|neither|nor|without|nothing|cannot|can't|won't|don't|doesn't|didn't|isn't|aren't|shouldn't|wouldn't)\b/iu,
  // English scope words
  /\b(?:only|except|unless|until|silently|always|any|all|every|solely|merely|rather than|instead of)\b/iu,
  // English modals
  /\b(?:must|should|may|might|shall|ought|need to|have to|required|optional|allowed|forbidden|prohibited)\b/iu,
  // English verbs of cancelling, refusing, limiting and requiring
  /\b(?:cancel|refund|revoke|expir|den(?:y|ie)|reject|disable|block|prevent|avoid|fail|terminat|suspend|withdraw|exclud|restrict|limit|requir|forbid|prohibit)(?:s|es|d|ed|ing|ion|ions|led|ling|lation|lations|ment|ments|y|ies)?\b/iu,
  // Persian and Arabic
  /(?:نمی|نا|هیچ|هرگز|مگر|فقط|بدون|لا|لیس|غیر|إلا|فقط|دون)/u,
  // Chinese and Japanese
  /(?:不|没|无|非|只|必須|不能|ない|ず|だけ|必ず)/u,
  // Russian
  /(?:не\b|нет|никогда|только|без)/iu,
  // Thai
  /(?:ไม่|ห้าม|เท่านั้น|ต้อง)/u,
]);

/** A negation tied to a condition (not … until); any entry counts, whatever the language. */
export const INVERSION_PATTERNS: PatternTable = table({
  eng: /\b(?:not|never|no|cannot|\w+n't)\b[^.!?]*\b(?:until|unless|except|before)\b/iu,
  arb: /لن[^.!؟]*إلا|لا[^.!؟]*إلا\s+بعد|ما\s+لم/u,
  fas: /نمی[^.!؟]*مگر|مگر\s+(?:پس\s+از|این\u200c?که)|تا\s+زمانی\s+که[^.!؟]*نمی/u,
  fra: /ne\s+\w+[^.!?]*qu(?:'|e\s)?apr[eè]s|sauf\s+(?:si|apr[eè]s)/iu,
  spa: /\bno\b[^.!?]*\bhasta\b|\ba\s+menos\s+que\b/iu,
  rus: /(?:^|\s)не\s[^.!?]*(?:до\s+тех\s+пор|пока\s+не)|(?:^|\s)не[а-я]*[^.!?]*пока\s+не|только\s+после/iu,
  zho: /除非|直到[^。！？]*才/u,
  jpn: /(?:まで|ない限り|なければ(?!なら))[^。！？]*(?:ない|ません)|:?限り/u,
  kor: /(?:까지는|않는\s*한|하지\s*않으면)[^.!?。]*(?:않|없)/u,
  tha: /จนกว่า|เว้นแต่/u,
  vie: /chỉ[^.!?]*sau\s+khi|trừ\s+khi/iu,
  tur: /-?m[ae]d[ıi]k[çc][ae]|olmad[ıi]k[çc]a|s[üu]rece[^.!?]*m[ae]z/iu,
});

export const NEGATION_PATTERNS: PatternTable = table({
  eng: /\b(?:not|no|never|n't|without|cannot|nor|neither|none|nobody|nothing|nowhere)\b/iu,
  fas: /هیچ|نمی|نیست|نخواهد|هرگز|بدون|مگر|نکنید|نکن|ندهید|نده|نشوید|ندارند|ندارد|نباید/u,
  arb: /(?:^|[^\p{L}])[وف]?(?:لن|لا|لم|ليس|ليست)(?![\p{L}])|غير|إلا|دون|بدون/u,
  vie: /\b(?:không|chưa|đừng|chẳng)\b/iu,
  tha: /ไม่|มิได้|ห้าม/u,
  spa: /\b(?:no|nunca|sin|jamás|nadie|ningún|ninguno|ninguna|nada|ni|tampoco)\b/iu,
  fra: /\b(?:ne|pas|non|jamais|sans|aucun[e]?|ni|rien|nul(?:le)?)\b|\bn['’](?=\p{L})/iu,
  deu: /\b(?:nicht|kein[e]?[nmrs]?|keinerlei|nie(?:mals)?|ohne|niemand(?:em|en)?|nichts|weder)\b/iu,
  rus: /(?:^|[^\p{L}])(?:не|нет|ни|без|нельзя|никогда|никто|ничто|ничего|никого|никому|никем|нигде|никакой|никакого|никаких)(?![\p{L}])|(?:^|[^\p{L}])не(?:возмож|верн|льзя|достаточн|доступн|прав)/iu,
  zho: /不|没|无|非|未|别|勿|毋|莫/u,
  jpn: /ない|ません|ず|なく|禁止|なし|禁じ/u,
  kor: /않|없|안 |못 |아니|금지/u,
  tur: /m[ae]ks[ıi]z[ıi]n|hiç|kimse|m[ae]z(?:s[ıi]n[ıi]z)?\b|m[ae]d[ıi]|değil|yok\b|asla|hariç|olmadan/iu,
  hin: /नहीं|मत|बिना|कभी नहीं|(?<![\p{L}\p{M}])न(?![\p{L}\p{M}])/u,
  por: /\b(?:não|nunca|sem|jamais|ninguém|nenhum|nenhuma|nada|nem)\b|\b(?:caso|forma|modo|maneira)\s+alg(?:um|uma)\b/iu,
  ita: /\b(?:non|mai|senza|nessun[oa]?|né|niente|nulla)\b/iu,
  ind: /\b(?:tidak|bukan|jangan|tanpa|belum|tak|tiada)\b/iu,
  heb: /לא\s|אין|אינ[והםן]|בלי|ללא|לעולם|אף\s/u,
});

/** A prohibition in the source: "must not", "may not", "shall not". */
export const PROHIBITION_PATTERNS: PatternTable = table({
  eng: /\b(?:must\s+not|mustn't|shall\s+not|shan't|may\s+not|are\s+not\s+allowed\s+to|is\s+not\s+allowed\s+to|not\s+permitted\s+to)\b/iu,
  spa: /\bno\s+(?:debe[ns]?|deber[áé]n?|puede[ns]?|podr[áé]n?)\b/iu,
  fra: /\bne\s+(?:doi[st]|doivent|devez|peu[tx]|peuvent|pouvez)\s+pas\b/iu,
  deu: /\b(?:darf|dürfen|darfst|dürft)\s+(?:\S+\s+){0,3}?(?:nicht|kein\w*)\b/iu,
  ita: /\bnon\s+(?:deve|devono|devi|dovete|può|possono|puoi|potete)\b/iu,
  por: /\bnão\s+(?:deve[ms]?|pode[ms]?|poderá)\b/iu,
});

/**
 * Words that a faithful translation often renders with a negation on the other side
 * ("until" as "as long as not", "innocent", "independent", "only" as "not … except"): a
 * negation facing such a word is not counted as added or lost.
 */
export const IMPLIED_NEGATION_PATTERNS: PatternTable = table({
  eng: /\b(?:until|unless|except|excluding|regardless|irrespective|free\s+from)\b/iu,
});

/**
 * Source words that many languages build with a negation ("innocent" as "not guilty",
 * "independent" as "not dependent"): a negation in their translation is not counted as added.
 */
export const NEGATIVE_WORD_PATTERNS: PatternTable = table({
  eng: /\b(?:innocent|independent|impartial|inalienable|inhuman\w*|unjust\w*|unlawful\w*|unemploy\w*|non[-‐]\p{L}+)\b/iu,
});

/**
 * Parts of a text that hold a negation pattern's letters without saying "no": words that
 * merely contain them, "only" built as "not … except" ("ne … que", "لا … إلا"), "must"
 * built as "if not … it does not do", "whatsoever" built with a negative particle. In a
 * source they are no negation to keep; in a translation, none added.
 */
export const NOT_A_NEGATION: PatternTable = table({
  fra: /\bne\s+(?:\S+\s+){0,3}?que?\b/giu,
  por: /\bnão\s[^.!?]*?\bsenão\b/giu,
  spa: /\bno\s[^.!?]*?\bsino\b/giu,
  jpn: /なければなら(?:ない|ず)|なくてはならない|いずれ|ずつ|少なくとも|あずか|必ず|問わず|のみならず/gu,
  arb: /لا(?=\s)[^.!؟]*?إلا|ولا\s+سيما|لا\s+سيما|غير(?:ه|ها|هم|هما)(?!\p{L})|(?<=\p{L})غير/gu,
  heb: /(?<=\p{L})אין|בלתי\s*\S+/gu,
  rus: /(?:какой|какая|какое|какие|где|что|кто|как|куда|когда|сколько)\s+бы\s+(?:то\s+)?(?:ни|он\s+ни|она\s+ни|они\s+ни)(?![\p{L}])|\bни\s+было\b/giu,
  zho: /无罪|无偏|无论|不论|不可剥夺|非自治|毫无|未经/gu,
  tur: /\p{L}*(?:s[ıi]z|s[uü]z)(?![\p{L}])/giu,
});

/** An obligation lifted ("does not have to", "need not"): what a lost prohibition turns into. */
export const NON_OBLIGATION_PATTERNS: PatternTable = table({
  eng: /\b(?:do(?:es)?\s+not|don't|doesn't)\s+(?:have|need)\s+to\b|\bneed\s+not\b|\bneedn't\b|\bnot\s+(?:required|obliged)\s+to\b/iu,
  spa: /\bno\s+(?:tienes|tiene|tienen|tenéis|tenemos|tengo)\s+que\b|\bno\s+(?:es\s+necesario|hace\s+falta|está[ns]?\s+obligad[oa]s?)\b/iu,
  fra: /\bn['’](?:es|est|êtes|sont)\s+pas\s+obligée?s?\b|\bpas\s+besoin\b|\bn['’](?:as|a|avez|ont)\s+pas\s+à\b/iu,
  deu: /\b(?:musst|muss|müssen|müsst)\s+(?:\S+\s+){0,3}?nicht\b|\bnicht\s+(?:zu\s+)?müssen\b|\b(?:brauchst|braucht|brauchen)\s+(?:\S+\s+){0,3}?nicht\b/iu,
  ita: /\bnon\s+(?:hai|ha|avete|hanno)\s+bisogno\b|\bnon\s+è\s+necessario\b|\bnon\s+(?:sei|è|siete|sono)\s+obbligat[oaie]\b/iu,
  por: /\bnão\s+(?:tem|tens|têm|temos)\s+(?:que|de)\b|\bnão\s+(?:precisa[ms]?|é\s+necessário|é\s+obrigatório)\b/iu,
});

export const WITHIN_PATTERNS: PatternTable = table({
  eng: /\bwithin\b/iu,
  tur: /içinde|zarfında/iu,
  fas: /ظرف|در\s+عرض|در\s+مدت/u,
  arb: /خلال|في\s+غضون/u,
  zho: /之内|以内|内/u,
  jpn: /以内/u,
  kor: /이내/u,
  rus: /в\s+течение/iu,
  spa: /dentro\s+de/iu,
  fra: /dans\s+les|d'ici/iu,
  deu: /innerhalb/iu,
  por: /dentro\s+de/iu,
  ita: /entro\b/iu,
  vie: /trong\s+vòng/iu,
  tha: /ภายใน/u,
  hin: /के\s+भीतर|के\s+अंदर/u,
  ind: /dalam\s+waktu/iu,
  heb: /בתוך/u,
});

export type MeaningGuardName =
  | "obligation"
  | "permission"
  | "universal"
  | "exclusive"
  | "comparison"
  | "multiplier"
  | "conditional";

export interface MeaningGuard {
  readonly name: MeaningGuardName;
  /** The warning shown when the source has the marker and the translation lost it. */
  readonly warning: string;
  readonly patterns: PatternTable;
}

function guard(name: MeaningGuardName, warning: string, patterns: Record<string, RegExp>): MeaningGuard {
  return Object.freeze({ name, warning, patterns: table(patterns) });
}

export const MEANING_GUARDS: readonly MeaningGuard[] = Object.freeze([
  guard("obligation", 'an obligation ("must / shall") may have been lost — check it', {
    eng: /\b(?:must|shall|required?|obligat|have\s+to|has\s+to|need\s+to|mandatory)\b/iu,
    fas: /باید|بایستی|ملزم|اجباری|لازم/u,
    arb: /يجب|يتوجب|على\s+\S+\s+أن|ملزم|إلزامي|لا\s*بد/u,
    zho: /必须|必需|须|应当|应该|需要|得要/u,
    jpn: /なければなら|なくてはなら|べきで|必要があ|必須/u,
    kor: /해야|하여야|필요가\s*있|필수/u,
    tur: /mal[ıi](?!k)|meli|gerek|zorunda|şart/iu,
    rus: /должн|обязан|нужно|необходим|следует|требу/iu,
    // "tener que" in every person and tense, as "deber" is matched by its stem
    spa: /(?:^|\s)(?:debe|deber|obligator|es\s+necesario|(?:hay|habrá|había|hubo)\s+que|(?:tiene[ns]?|ten(?:go|ga[ns]?|gamos|gáis|er|emos|éis|ido|iendo|ía[ns]?|íamos|íais|dr(?:é|ás|á|emos|éis|án|ía[ns]?|íamos|íais))|tuv(?:e|iste|o|imos|isteis|ieron|iera[ns]?|iéramos|ierais|iese[ns]?|iésemos|ieseis))\s+que|requier)/iu,
    fra: /(?:^|\s)(?:doit|doivent|devez|obligatoire|il\s+faut|devra|exig)/iu,
    deu: /(?:^|\s)(?:muss|müssen|müsst|erforderlich|verpflichtet|hat\s+zu|benötig)/iu,
    vie: /phải|bắt buộc|cần phải/iu,
    tha: /ต้อง|จำเป็น/u,
    hin: /होगा|होगी|होंगे|चाहिए|अनिवार्य|आवश्यक/u,
    por: /\b(?:deve|devem|precisa|obrigatóri|é\s+necessário|tem\s+que)\b/iu,
    ita: /\b(?:deve|devono|dovete|obbligator|bisogna|è\s+necessario)\b/iu,
    ind: /harus|wajib|perlu/iu,
    heb: /חייב|חובה|יש\s+ל|נדרש/u,
  }),
  guard("permission", 'a permission ("may / allowed") may have been lost — check it', {
    eng: /\b(?:may|can|allowed|permitted|entitled|be\s+able\s+to|ha(?:s|ve)\s+(?:the\s+|a\s+)?rights?|right\s+to)\b/iu,
    fas: /می[\s\u200c]?توان|مجاز|اجازه|حق|امکان|می?[\s\u200c]?شود\s+درخواست/u,
    arb: /يجوز|يحق|مسموح|يمكن|بإمكان|الحق|حق/u,
    zho: /可以|可|允许|有权|权利/u,
    jpn: /できます|できる|してもよ|構いません|許可|権利/u,
    kor: /수\s*있|해도\s*됩|허용|권리/u,
    tur: /abilir|ebilir|izin|hakk[ıi]|serbest/iu,
    rus: /можно|можете|может|могут|разрешен|вправе|име(?:ет|ют|ете|ем|ешь)\s+право|право\s+на/iu,
    spa: /(?:^|\s)(?:puede[ns]?|podr[áé]n?|permitid|autorizad|tiene[ns]?\s+(?:el\s+)?derecho|derecho\s+a)/iu,
    fra: /(?:^|\s)(?:peut|peuvent|pouvez|pourra|autorisé|permis|(?:a|ont|avez|as)\s+(?:le\s+)?droit|droit\s+à)/iu,
    deu: /(?:^|\s)(?:darf|dürfen|dürft|kann|können|erlaubt|berechtigt|(?:hat|haben)\s+(?:das\s+)?Recht|Recht\s+auf|Anspruch)/iu,
    vie: /có thể|được phép|có quyền|quyền được/iu,
    tha: /สามารถ|ได้รับอนุญาต|มีสิทธิ/u,
    hin: /सकते|सकती|सकता|अनुमति|अधिकार/u,
    por: /\b(?:pode[m]?|poderá|poderão|permitid|autorizad|t[êe]m\s+(?:o\s+)?direito|direito\s+a)/iu,
    ita: /\b(?:può|possono|potete|potrà|consentit|autorizzat|(?:ha|hanno)\s+(?:il\s+)?diritto|diritto\s+a)/iu,
    ind: /dapat|boleh|diizinkan|berhak|hak\s+(?:atas|untuk)/iu,
    heb: /רשאי|מותר|יכול|זכאי|זכות/u,
  }),
  guard("universal", 'an "all / every / always" may have been lost — check it', {
    eng: /\b(?:all|every|always|anytime|each|everyone|everything|whenever)\b|\b(?:not|n't|never|no|without|cannot|nobody|nothing)\b[^.!?]{0,40}\bany\b/iu,
    fas: /همه|هر\s|همیشه|تمام|کلیه|هرگونه|هر\s*زمان/u,
    arb: /كل|جميع|دائم|كافة|أي\s|بأي/u,
    zho: /所有|全部|每|任何|总是|一切|均|随时|人人|凡/u,
    jpn: /すべて|全て|全部|毎|常に|いつでも|あらゆる|どの.{0,4}も/u,
    kor: /모든|모두|항상|언제나|언제든|매월|매달|매주|매일|매년|어떤|전부/u,
    tur: /tüm|bütün|her\s|herkes|daima|her\s*zaman|hepsi|istediğiniz|dilediğiniz/iu,
    rus: /все|всё|весь|кажд|всегда|любо/iu,
    spa: /(?:^|\s)(?:tod[oa]s?|cada|siempre|cualquier)/iu,
    fra: /(?:^|\s)(?:tou[ts]|toute[s]?|chaque|toujours|n['’]importe|à\s+tout\s+moment)/iu,
    deu: /(?:^|\s)(?:alle[nrs]?|jede[nrs]?|immer|sämtliche|stets|jederzeit)/iu,
    vie: /mọi|mỗi|tất cả|luôn|bất kỳ|bất cứ|hàng\s+(?:tháng|ngày|tuần|năm)/iu,
    tha: /ทุก|ทั้งหมด|เสมอ|ใด\s*ๆ|เมื่อใดก็ได้|ได้ทุกเมื่อ|ตลอดเวลา/u,
    hin: /सभी|सब|हर\s|प्रत्येक|हमेशा|समस्त|कोई\s+भी|किसी\s+भी|कभी\s+भी/u,
    por: /(?:^|\s)(?:tod[oa]s?|cada|sempre|qualquer)/iu,
    ita: /(?:^|\s)(?:tutt[oaie]|ogni|sempre|qualsiasi|ciascun|in\s+qualunque)/iu,
    ind: /semua|setiap|selalu|seluruh|apa\s*pun|kapan\s*(?:pun|saja)/iu,
    heb: /כל\s|כולם|תמיד|בכל\s+עת|כל\s+ה/u,
  }),
  guard("exclusive", 'an "only / solely" may have been lost — check it', {
    eng: /\b(?:only|solely|exclusively|merely|just(?=\s+(?:one|a|the|for|to)))\b/iu,
    fas: /فقط|تنها|صرفاً|صرفا/u,
    arb: /فقط|وحده|حصري|لا\s+غير|سوى/u,
    zho: /只|仅|唯一|才(?=能|可)/u,
    jpn: /だけ|のみ|しか|限り|唯一/u,
    kor: /만\s|뿐|오직|밖에/u,
    tur: /sadece|yalnızca|ancak|salt/iu,
    rus: /только|лишь|исключительно|единственн/iu,
    spa: /(?:^|\s)(?:s[oó]lo|solamente|únicamente|exclusivamente)/iu,
    fra: /(?:^|\s)(?:seulement|uniquement|exclusivement|ne\s+\S+\s+que)/iu,
    deu: /(?:^|\s)(?:nur|lediglich|ausschließlich|bloß)/iu,
    vie: /chỉ|duy nhất/iu,
    tha: /เท่านั้น|เฉพาะ|แค่/u,
    hin: /केवल|सिर्फ|मात्र/u,
    por: /\b(?:apenas|somente|só|exclusivamente)\b/iu,
    ita: /\b(?:solo|soltanto|solamente|esclusivamente|unicamente)\b/iu,
    ind: /hanya|cuma|semata/iu,
    heb: /רק\s|בלבד|אך\s+ורק/u,
  }),
  guard("comparison", 'a "more / less / at least" bound may have been lost — check it', {
    eng: /\b(?:more\s+than|less\s+than|at\s+least|at\s+most|exceed|greater|fewer|minimum|maximum|up\s+to)\b/iu,
    fas: /بیشتر|بیش\s+از|کمتر|حداقل|حداکثر|دست\u200c?کم|تجاوز|فراتر/u,
    arb: /أكثر\s+من|أقل\s+من|على\s+الأقل|كحد\s+أقصى|تجاوز|يفوق|زاد\s+عن/u,
    zho: /超过|超出|以上|以下|至少|最多|不低于|不超过|更[多少高低]/u,
    jpn: /以上|以下|より[多少]|少なくとも|最大|最小|超え/u,
    kor: /이상|이하|더\s*[많적]|적어도|최소|최대|초과|넘/u,
    tur: /fazla|daha\s+az|en\s+az|en\s+fazla|aş[aımt]|üzerinde|altında|geç[em]/iu,
    rus: /больше|меньше|не\s+менее|не\s+более|как\s+минимум|превы|свыше/iu,
    spa: /(?:^|\s)(?:más\s+de|menos\s+de|al\s+menos|como\s+máximo|super[aoe]|exced|hasta\s+\d)/iu,
    fra: /(?:^|\s)(?:plus\s+de|moins\s+de|au\s+moins|au\s+plus|dépass|excèd|jusqu)/iu,
    deu: /(?:^|\s)(?:mehr\s+als|weniger\s+als|mindestens|höchstens|übersteig|überschreit|bis\s+zu)/iu,
    vie: /nhiều hơn|ít hơn|ít nhất|nhiều nhất|vượt quá|tối đa|tối thiểu/iu,
    tha: /มากกว่า|น้อยกว่า|อย่างน้อย|อย่างมาก|เกิน|สูงสุด/u,
    hin: /से\s+अधिक|से\s+कम|कम\s+से\s+कम|अधिकतम|न्यूनतम/u,
    por: /(?:^|\s)(?:mais\s+de|menos\s+de|pelo\s+menos|no\s+máximo|exced|ultrapass|até\s+\d)/iu,
    ita: /(?:^|\s)(?:più\s+di|meno\s+di|almeno|al\s+massimo|super[aoi]|ecced|fino\s+a\s+\d)/iu,
    ind: /lebih dari|kurang dari|setidaknya|paling banyak|melebihi|melampaui/iu,
    heb: /יותר\s+מ|פחות\s+מ|לפחות|לכל\s+היותר|עולה\s+על|עד\s/u,
  }),
  guard("multiplier", 'a "more than twice / double" bound may have been lost — check it', {
    eng: /more\s+than\s+(?:twice|double|triple|half)|over\s+(?:twice|double)/iu,
    fas: /بیش(?:تر)?\s*از\s*(?:دو|سه|نصف)|بیش[^.!؟]{0,12}برابر/u,
    arb: /أكثر\s+من\s+(?:ضعف|مثلي|نصف)|يزيد[^.!؟]{0,10}ضعف/u,
    zho: /两倍多|超过两倍|两倍以上|多于两倍|超過兩倍/u,
    jpn: /2倍以上|二倍以上|倍以上|倍を超え/u,
    kor: /두\s*배\s*이상|배가\s*넘|배\s*이상/u,
    tur: /kat[ıi]ndan\s+fazla|iki\s+kat[ıi]?n?dan\s+fazla/iu,
    rus: /более[^.!?]{0,12}вдво|вдвое\s+больше|в\s+два\s+раза\s+больше/iu,
    spa: /más\s+del\s+doble|más\s+del\s+triple/iu,
    fra: /plus\s+du\s+double|plus\s+du\s+triple/iu,
    deu: /mehr\s+als\s+das\s+(?:Doppelte|Dreifache)/iu,
    vie: /hơn\s+gấp\s+(?:đôi|ba)|gấp\s+(?:đôi|ba)[^.!?]{0,8}hơn/iu,
    tha: /กว่าสองเท่า|เกินสองเท่า|มากกว่าสองเท่า/u,
    hin: /दोगुने\s+से\s+(?:अधिक|ज़्यादा|ज्यादा)/u,
    por: /mais\s+(?:do\s+)?que\s+o\s+dobro/iu,
    ita: /più\s+del\s+doppio|più\s+del\s+triplo/iu,
    ind: /lebih\s+dari\s+dua\s+kali/iu,
    heb: /יותר\s+מכפליים|יותר\s+מפי\s+שניים/u,
  }),
  // No Japanese entry: a Japanese source or translation never gets this warning.
  guard("conditional", 'an "if / unless" condition may have been lost — check it', {
    eng: /\b(?:if|unless|provided\s+that|in\s+case|in\s+the\s+event)\b/iu,
    fas: /اگر|چنانچه|در\s+صورت|مگر/u,
    arb: /إذا|إن\s|في\s+حال|ما\s+لم|شريطة|عندما|حين/u,
    zho: /如果|若|假如|除非|一旦|的话|倘若/u,
    kor: /면\s|경우|만약|다면/u,
    tur: /eğer|takdirde|durumunda|halinde|mad[ıi]kça|medikçe|(?:^|\s)ise(?:\s|$)|[aeıiouöü]rsa\b|[aeıiouöü]rse\b/iu,
    rus: /если|в\s+случае|при\s+условии|пока\s+не/iu,
    spa: /(?:^|\s)(?:si\s|en\s+caso|a\s+menos\s+que|a\s+no\s+ser\s+que|salvo\s+que|siempre\s+que)/iu,
    fra: /(?:^|\s)(?:si\s|au\s+cas|à\s+moins\s+que|à\s+condition)/iu,
    deu: /(?:^|\s)(?:wenn|falls|sofern|es\s+sei\s+denn|im\s+Falle)/iu,
    vie: /nếu|trường hợp|trừ khi|miễn là/iu,
    tha: /ถ้า|หาก|กรณี|เว้นแต่|ต่อเมื่อ/u,
    hin: /यदि|अगर|की\s+स्थिति|जब\s+तक/u,
    por: /(?:^|\s)(?:se\s|caso|a\s+menos\s+que|desde\s+que)/iu,
    ita: /(?:^|\s)(?:se\s|qualora|a\s+meno\s+che|nel\s+caso|purché)/iu,
    ind: /jika|kalau|apabila|kecuali|asalkan/iu,
    heb: /אם\s|במקרה|אלא\s+אם|בתנאי/u,
  }),
]);

/**
 * The future forms in which a language renders an obligation ("shall be prohibited" →
 * "serán prohibidos"). They count only for the translation's side of the obligation guard:
 * a future in a source is no obligation.
 */
export const OBLIGATION_FUTURES: PatternTable = table({
  spa: /\b(?!podr)\p{L}{2,}r[áé]n?\b/iu,
  por: /\b(?!poder)\p{L}{2,}r(?:á|ão)\b/iu,
  fra: /\b(?!pourr)\p{L}{2,}r(?:a|ont)\b/iu,
  ita: /\b(?!potr)\p{L}{2,}r(?:à|anno)\b/iu,
  deu: /(?:^|\s)(?:wird|werden)\s/iu,
  rus: /(?:^|\s)буд(?:ет|ут)\s/iu,
  tur: /[ae]c[ae]k(?:t[ıi]r)?\b/iu,
  ind: /\bakan\b/iu,
  vie: /\bsẽ\b/iu,
  tha: /จะ/u,
  hin: /गा|गी|गे/u,
  zho: /将|应/u,
  fas: /خواه/u,
  arb: /(?:^|\s)(?:سوف|سي\p{L}+)/u,
});

/** True when any pattern of the list occurs in the text. */
export function anyPatternMatches(patterns: Iterable<RegExp>, text: string): boolean {
  for (const p of patterns) if (p.test(text)) return true;
  return false;
}
