import { describe, expect, it } from "vitest";
import { detectLanguage } from "./detect";

describe("detectLanguage by script", () => {
  it.each([
    ["من می‌خواهم این کتاب را بخوانم", "fas_Arab"],
    ["أريد أن أقرأ هذا الكتاب الجميل", "arb_Arab"],
    // Urdu has no detection of its own: it reads as Persian or Arabic
    ["میں یہ کتاب پڑھنا چاہتا ہوں", "fas_Arab"],
    ["Я хочу прочитать эту книгу", "rus_Cyrl"],
    // ї decides for Ukrainian even beside a Russian-only ы
    ["Київ вы знаете", "ukr_Cyrl"],
    ["Један њен пријатељ", "srp_Cyrl"],
    ["Това е град и ще дойда със съпруга си", "bul_Cyrl"],
    // ъ but no Bulgarian word: Russian
    ["Объявление висит", "rus_Cyrl"],
    ["Καλημέρα σας", "ell_Grek"],
    ["שלום לכולם", "heb_Hebr"],
    // Devanagari is always Hindi, never Marathi or Nepali
    ["मला हे पुस्तक वाचायचे आहे", "hin_Deva"],
    ["আমি বই পড়ি", "ben_Beng"],
    ["สวัสดีครับ", "tha_Thai"],
    ["Բարև ձեզ", "hye_Armn"],
    ["გამარჯობა", "kat_Geor"],
    ["ሰላም ነው", "amh_Ethi"],
    ["안녕하세요 여러분", "kor_Hang"],
    ["今日はいい天気ですね", "jpn_Jpan"],
    ["我想读这本书", "zho_Hans"],
  ])("%s → %s", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });

  it("needs three letters and a share of the text for a script to win", () => {
    // Two Arabic letters in a Latin sentence, then three in a long one: neither is Arabic
    expect(detectLanguage("the word لا means no")).toBeUndefined();
    expect(detectLanguage("the word لاب is used in many sentences about ordinary things")).toBeUndefined();
  });
});

describe("detectLanguage of Latin-script text", () => {
  it.each([
    ["Hola, ¿cómo estás? Gracias por la ayuda.", "spa_Latn"],
    ["Je ne sais pas comment faire cela avec vous", "fra_Latn"],
    // 2 by the stop-words die and ist, 2 more by the ß hint
    ["Die Straße ist groß", "deu_Latn"],
    ["Questo non è il mio libro, grazie", "ita_Latn"],
    ["Ik wil niet met de auto naar het werk", "nld_Latn"],
    ["Bu kitap çok güzel ve ben onu seviyorum", "tur_Latn"],
    ["Tôi không biết làm thế nào", "vie_Latn"],
    ["Jag vet inte hur det fungerar", "swe_Latn"],
    // id and ms both score 3, english 0: the tie goes to Indonesian
    ["saya ada buku yang bagus", "ind_Latn"],
    ["saya boleh buat macam mana", "msa_Latn"],
  ])("%s → %s", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });

  it.each([
    ["señor", "spa_Latn"],
    ["Dziękuję bardzo", "pol_Latn"],
    ["Danke", undefined],
    ["", undefined],
    ["   \n ", undefined],
  ])("short text %j is decided by its diacritics only → %s", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });

  it.each([
    "This is what you can do with the tool",
    // English words outnumber the Spanish ones
    "The menu of the day is in the window, la casa",
    // Portuguese and Spanish tie on "que" and "para"
    "que para",
    "que para algo",
  ])("answers nothing for %j", (text) => {
    expect(detectLanguage(text)).toBeUndefined();
  });

  it("ignores code between backquotes", () => {
    expect(detectLanguage("`const x = la casa de la` hola")).toBeUndefined();
    expect(detectLanguage("```\nel perro y la casa de los gatos\n``` ok")).toBeUndefined();
    expect(detectLanguage("`x` el perro y la casa")).toBe("spa_Latn");
  });

  it("counts only the first 80 words", () => {
    const english = Array(80).fill("word").join(" ");
    expect(detectLanguage(`${english} el la los las de que`)).toBeUndefined();
    expect(detectLanguage(`el la los las de que ${english}`)).toBe("spa_Latn");
  });
});

describe("detectLanguage on published text", () => {
  it("composes decomposed text before looking at its letters", () => {
    const text = "Tất cả mọi người sinh ra đều được tự do và bình đẳng về nhân phẩm và quyền lợi.";
    expect(detectLanguage(text.normalize("NFD"))).toBe("vie_Latn");
  });

  it.each([
    // Kazakh shares і with Ukrainian; its own letters rule Ukrainian and Russian out
    ["Барлық адамдар тумысынан азат және қадір-қасиеті мен кұқықтары тең болып дүниеге келеді.", "kaz_Cyrl"],
    ["Мен бүгін үйдемін.", "kaz_Cyrl"],
    // ө and ү without a letter only Kazakh writes
    ["Хүн бүр төрөхдөө эрх чөлөөтэй, адилхан нэр төртэй, ижил эрхтэй байдаг.", "mon_Cyrl"],
    // Azerbaijani ə is written by no other language of the table, even beside Turkish letters
    ["Bütün insanlar ləyaqət və hüquqlarına görə azad və bərabər doğulurlar.", "aze_Latn"],
    ["Evə qayıdanda çörək və süd almağı unutma.", "aze_Latn"],
    // one stray letter in a long text of another language does not decide
    [
      "Казахстан — это большая страна, где я прожил много лет, и букву «ә» там знают все, кто когда-нибудь учил этот язык в школе, дома или на работе.",
      "rus_Cyrl",
    ],
  ])("names %s as %s by its own letters", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });

  it.each([
    ["Gaur ez dut denborarik, baina bihar deituko dizut.", "eus_Latn"],
    ["Eskerrik asko laguntzagatik, orain dena ondo dago.", "eus_Latn"],
    ["Grazas pola túa axuda, xa está todo arranxado.", "glg_Latn"],
    // Galician never writes ã or ç, Portuguese never ñ
    ["Non te esquezas de mercar pan e leite cando volvas para casa, mañá.", "glg_Latn"],
    ["Podes enviar-me o relatório antes da reunião de amanhã?", "por_Latn"],
  ])("names Basque and Galician by words of their own: %s", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });

  it.each([
    // short shared words (sa, na, da, en, van) do not outweigh the language's own
    ["tgl", "Ang bawat tao'y may karapatan sa buhay, kalayaan at kapanatagan ng sarili."],
    ["hau", "Kowane mutum na da hakkin rayuwa, da zamantowa cikin ’yanci da samun a kiyaye halittarsa."],
    ["afr", "Elkeen het die reg tot lewe, vryheid en sekuriteit van persoon."],
    ["afr", "Alle menslike wesens word vry, met gelyke waardigheid en regte, gebore. Hulle het rede en gewete en behoort in die gees van broederskap teenoor mekaar op te tree."],
  ])("names nothing for %s text", (_lang, text) => {
    expect(detectLanguage(text)).toBeUndefined();
  });

  it.each([
    ["Každý má právo na život, na slobodu a na osobnú bezpečnosť, ako je to v zákone, a môže to žiadať.", "slk_Latn"],
    ["Každý má právo na život, svobodu a osobní bezpečnost, která je důležitá.", "ces_Latn"],
    ["Iedereen heeft recht op leven, vrijheid en veiligheid van zijn persoon.", "nld_Latn"],
    ["Svatko ima pravo na život, slobodu i osobnu sigurnost, a to je za sve.", "hrv_Latn"],
    // "die" is Afrikaans too but also German; "du" and "den" are German before they are Basque
    ["Die Kinder, die in die Schule gehen, brauchen die neuen Bücher bis Montag.", "deu_Latn"],
    ["Kannst du mir den Bericht vor der Besprechung morgen schicken?", "deu_Latn"],
    // a lead of one over Catalan and Portuguese is enough, however high the score
    ["La casa de mi madre está en el centro de la ciudad, cerca de la plaza.", "spa_Latn"],
  ])("still names %s", (text, code) => {
    expect(detectLanguage(text)).toBe(code);
  });
});
