// Plain everyday sentences, several per language that detection can name (and English, which
// it must leave unnamed): the short messages, notes and questions users paste, unlike the
// formal register of the declaration.

export const EVERYDAY_SENTENCES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  eng_Latn: [
    "Can you send me the report before the meeting tomorrow?",
    "I left my keys on the kitchen table this morning.",
    "The train was late again, so I missed the first part of the film.",
    "Please remember to buy milk and bread on your way home.",
  ],
  fas_Arab: [
    "فردا صبح ساعت هشت جلسه داریم، لطفاً دیر نکن.",
    "کلیدهایم را روی میز آشپزخانه جا گذاشتم.",
    "می‌توانی سر راه خانه نان و شیر بخری؟",
  ],
  arb_Arab: [
    "هل يمكنك أن ترسل لي التقرير قبل الاجتماع غداً؟",
    "نسيت مفاتيحي على طاولة المطبخ هذا الصباح.",
    "تأخر القطار مرة أخرى ففاتني بداية الفيلم.",
  ],
  rus_Cyrl: [
    "Ты можешь прислать мне отчёт до завтрашней встречи?",
    "Я оставил ключи на кухонном столе сегодня утром.",
    "Поезд опять опоздал, и я пропустил начало фильма.",
  ],
  ukr_Cyrl: [
    "Чи можеш ти надіслати мені звіт до завтрашньої зустрічі?",
    "Я залишив ключі на кухонному столі сьогодні вранці.",
    "Потяг знову запізнився, тому я пропустив початок фільму.",
  ],
  srp_Cyrl: [
    "Можеш ли да ми пошаљеш извештај пре сутрашњег састанка?",
    "Оставио сам кључеве на кухињском столу јутрос.",
    "Воз је опет каснио, па сам пропустио почетак филма.",
  ],
  bul_Cyrl: [
    "Можеш ли да ми изпратиш доклада преди срещата утре?",
    "Тази сутрин забравих ключовете си на масата в кухнята.",
    "Влакът пак закъсня и аз изпуснах началото на филма, но това не е важно.",
  ],
  ell_Grek: [
    "Μπορείς να μου στείλεις την αναφορά πριν από τη συνάντηση αύριο;",
    "Άφησα τα κλειδιά μου στο τραπέζι της κουζίνας σήμερα το πρωί.",
    "Το τρένο άργησε πάλι και έχασα την αρχή της ταινίας.",
  ],
  heb_Hebr: [
    "אתה יכול לשלוח לי את הדוח לפני הפגישה מחר?",
    "השארתי את המפתחות שלי על שולחן המטבח הבוקר.",
    "הרכבת שוב איחרה ופספסתי את תחילת הסרט.",
  ],
  hin_Deva: [
    "क्या आप कल की बैठक से पहले मुझे रिपोर्ट भेज सकते हैं?",
    "मैं आज सुबह अपनी चाबियाँ रसोई की मेज़ पर भूल गया।",
    "ट्रेन फिर से देर से आई, इसलिए फ़िल्म की शुरुआत छूट गई।",
  ],
  ben_Beng: [
    "তুমি কি কালকের মিটিংয়ের আগে আমাকে রিপোর্টটা পাঠাতে পারবে?",
    "আজ সকালে আমি চাবিগুলো রান্নাঘরের টেবিলে ফেলে এসেছি।",
    "ট্রেন আবার দেরি করেছে, তাই সিনেমার শুরুটা দেখতে পাইনি।",
  ],
  guj_Gujr: [
    "શું તમે કાલની મીટિંગ પહેલાં મને રિપોર્ટ મોકલી શકો છો?",
    "આજે સવારે હું મારી ચાવીઓ રસોડાના ટેબલ પર ભૂલી ગયો.",
    "ટ્રેન ફરીથી મોડી પડી, એટલે ફિલ્મની શરૂઆત ચૂકી ગયો.",
  ],
  tam_Taml: [
    "நாளைய கூட்டத்திற்கு முன் எனக்கு அறிக்கையை அனுப்ப முடியுமா?",
    "இன்று காலை என் சாவிகளை சமையலறை மேசையில் விட்டுவிட்டேன்.",
    "ரயில் மீண்டும் தாமதமானது, அதனால் படத்தின் தொடக்கத்தைத் தவறவிட்டேன்.",
  ],
  tel_Telu: [
    "రేపటి సమావేశానికి ముందు నాకు నివేదిక పంపగలరా?",
    "ఈ ఉదయం నా తాళాలను వంటగది బల్ల మీద మర్చిపోయాను.",
    "రైలు మళ్ళీ ఆలస్యమైంది, అందుకే సినిమా మొదలు చూడలేకపోయాను.",
  ],
  kan_Knda: [
    "ನಾಳೆಯ ಸಭೆಗೆ ಮೊದಲು ನನಗೆ ವರದಿಯನ್ನು ಕಳುಹಿಸಬಹುದೇ?",
    "ಇಂದು ಬೆಳಿಗ್ಗೆ ನನ್ನ ಕೀಲಿಗಳನ್ನು ಅಡುಗೆಮನೆಯ ಮೇಜಿನ ಮೇಲೆ ಮರೆತೆ.",
    "ರೈಲು ಮತ್ತೆ ತಡವಾಯಿತು, ಹಾಗಾಗಿ ಸಿನಿಮಾದ ಆರಂಭ ತಪ್ಪಿಹೋಯಿತು.",
  ],
  mal_Mlym: [
    "നാളത്തെ മീറ്റിംഗിന് മുമ്പ് എനിക്ക് റിപ്പോർട്ട് അയക്കാമോ?",
    "ഇന്ന് രാവിലെ ഞാൻ താക്കോലുകൾ അടുക്കളയിലെ മേശപ്പുറത്ത് മറന്നു.",
    "ട്രെയിൻ വീണ്ടും വൈകി, അതുകൊണ്ട് സിനിമയുടെ തുടക്കം നഷ്ടമായി.",
  ],
  tha_Thai: [
    "คุณช่วยส่งรายงานให้ฉันก่อนการประชุมพรุ่งนี้ได้ไหม",
    "เช้านี้ฉันลืมกุญแจไว้บนโต๊ะในครัว",
    "รถไฟมาช้าอีกแล้ว ฉันเลยพลาดตอนต้นของหนัง",
  ],
  hye_Armn: [
    "Կարո՞ղ ես ինձ ուղարկել զեկույցը վաղվա հանդիպումից առաջ։",
    "Այսօր առավոտյան բանալիներս մոռացա խոհանոցի սեղանին։",
    "Գնացքը նորից ուշացավ, և ես բաց թողեցի ֆիլմի սկիզբը։",
  ],
  kat_Geor: [
    "შეგიძლია ხვალინდელ შეხვედრამდე ანგარიში გამომიგზავნო?",
    "დილით გასაღებები სამზარეულოს მაგიდაზე დამრჩა.",
    "მატარებელი ისევ დაიგვიანა და ფილმის დასაწყისი გამოვტოვე.",
  ],
  amh_Ethi: [
    "ከነገው ስብሰባ በፊት ሪፖርቱን ልትልክልኝ ትችላለህ?",
    "ዛሬ ጠዋት ቁልፎቼን በወጥ ቤቱ ጠረጴዛ ላይ ረሳሁ።",
    "ባቡሩ እንደገና ዘገየ፣ ስለዚህ የፊልሙን መጀመሪያ አመለጠኝ።",
  ],
  kor_Hang: [
    "내일 회의 전에 보고서를 보내 줄 수 있어요?",
    "오늘 아침에 열쇠를 부엌 식탁 위에 두고 왔어요.",
    "기차가 또 늦어서 영화 앞부분을 놓쳤어요.",
  ],
  jpn_Jpan: [
    "明日の会議の前に報告書を送ってもらえますか。",
    "今朝、鍵を台所のテーブルに置き忘れました。",
    "電車がまた遅れたので、映画の最初を見逃しました。",
  ],
  zho_Hans: [
    "你能在明天开会之前把报告发给我吗？",
    "我今天早上把钥匙忘在厨房的桌子上了。",
    "火车又晚点了，所以我错过了电影的开头。",
  ],
  spa_Latn: [
    "¿Puedes enviarme el informe antes de la reunión de mañana?",
    "Esta mañana dejé las llaves en la mesa de la cocina.",
    "El tren llegó tarde otra vez y me perdí el principio de la película.",
    "No te olvides de comprar pan y leche cuando vuelvas a casa.",
  ],
  por_Latn: [
    "Podes enviar-me o relatório antes da reunião de amanhã?",
    "Esta manhã deixei as chaves em cima da mesa da cozinha.",
    "O comboio chegou atrasado outra vez e perdi o início do filme.",
    "Não te esqueças de comprar pão e leite quando voltares para casa.",
  ],
  fra_Latn: [
    "Est-ce que tu peux m'envoyer le rapport avant la réunion de demain ?",
    "Ce matin, j'ai oublié mes clés sur la table de la cuisine.",
    "Le train était encore en retard et j'ai raté le début du film.",
    "N'oublie pas d'acheter du pain et du lait en rentrant à la maison.",
  ],
  deu_Latn: [
    "Kannst du mir den Bericht vor der Besprechung morgen schicken?",
    "Ich habe heute Morgen meine Schlüssel auf dem Küchentisch liegen lassen.",
    "Der Zug hatte wieder Verspätung, und ich habe den Anfang des Films verpasst.",
    "Die Kinder, die in die Schule gehen, brauchen die neuen Bücher bis Montag.",
    "Vergiss bitte nicht, auf dem Heimweg Brot und Milch zu kaufen.",
  ],
  ita_Latn: [
    "Puoi mandarmi il rapporto prima della riunione di domani?",
    "Stamattina ho lasciato le chiavi sul tavolo della cucina.",
    "Il treno era di nuovo in ritardo e mi sono perso l'inizio del film.",
    "Non dimenticare di comprare il pane e il latte quando torni a casa.",
  ],
  nld_Latn: [
    "Kun je me het verslag sturen voor de vergadering van morgen?",
    "Ik heb vanochtend mijn sleutels op de keukentafel laten liggen.",
    "De trein was weer te laat, dus ik heb het begin van de film gemist.",
    "Vergeet niet om brood en melk te kopen op weg naar huis.",
    "De mensen die hier wonen zijn erg vriendelijk en behulpzaam.",
    "Kun je die doos naar boven brengen voor mij?",
  ],
  pol_Latn: [
    "Czy możesz mi wysłać raport przed jutrzejszym spotkaniem?",
    "Dziś rano zostawiłem klucze na stole w kuchni.",
    "Pociąg znowu się spóźnił, więc przegapiłem początek filmu.",
    "Nie zapomnij kupić chleba i mleka w drodze do domu.",
  ],
  ces_Latn: [
    "Můžeš mi poslat tu zprávu ještě před zítřejší schůzkou?",
    "Dnes ráno jsem nechal klíče na stole v kuchyni.",
    "Vlak měl zase zpoždění, a tak jsem zmeškal začátek filmu.",
    "Nezapomeň cestou domů koupit chleba a mléko.",
  ],
  tur_Latn: [
    "Yarınki toplantıdan önce bana raporu gönderebilir misin?",
    "Bu sabah anahtarlarımı mutfak masasının üstünde unuttum.",
    "Tren yine gecikti, bu yüzden filmin başını kaçırdım.",
    "Eve dönerken ekmek ve süt almayı unutma.",
  ],
  ind_Latn: [
    "Bisakah kamu mengirim laporan itu sebelum rapat besok?",
    "Tadi pagi saya lupa kunci saya di atas meja dapur.",
    "Keretanya terlambat lagi, jadi saya tidak sempat melihat awal film itu.",
    "Jangan lupa beli roti dan susu dalam perjalanan pulang ke rumah.",
  ],
  vie_Latn: [
    "Bạn có thể gửi cho tôi bản báo cáo trước cuộc họp ngày mai không?",
    "Sáng nay tôi để quên chìa khóa trên bàn bếp.",
    "Tàu lại đến muộn nên tôi đã bỏ lỡ đoạn đầu của bộ phim.",
    "Đừng quên mua bánh mì và sữa trên đường về nhà nhé.",
  ],
  ron_Latn: [
    "Poți să-mi trimiți raportul înainte de ședința de mâine?",
    "În dimineața asta mi-am uitat cheile pe masa din bucătărie.",
    "Trenul a întârziat din nou, așa că am pierdut începutul filmului.",
    "Nu uita să cumperi pâine și lapte când vii acasă.",
  ],
  swe_Latn: [
    "Kan du skicka rapporten till mig före mötet i morgon?",
    "I morse glömde jag mina nycklar på köksbordet.",
    "Tåget var försenat igen, så jag missade början av filmen.",
    "Glöm inte att köpa bröd och mjölk på vägen hem.",
  ],
  dan_Latn: [
    "Kan du sende mig rapporten før mødet i morgen?",
    "I morges glemte jeg mine nøgler på køkkenbordet.",
    "Toget var forsinket igen, så jeg gik glip af starten på filmen.",
    "Husk at købe brød og mælk på vej hjem.",
  ],
  fin_Latn: [
    "Voitko lähettää minulle raportin ennen huomista kokousta?",
    "Unohdin aamulla avaimeni keittiön pöydälle.",
    "Juna oli taas myöhässä, ja minä en ehtinyt nähdä elokuvan alkua.",
    "Muista ostaa leipää ja maitoa kotimatkalla, se on tärkeää.",
  ],
  hun_Latn: [
    "El tudnád küldeni a jelentést a holnapi megbeszélés előtt?",
    "Ma reggel a konyhaasztalon felejtettem a kulcsaimat.",
    "A vonat megint késett, ezért lemaradtam a film elejéről.",
    "Ne felejts el kenyeret és tejet venni hazafelé.",
  ],
  hrv_Latn: [
    "Možeš li mi poslati izvještaj prije sutrašnjeg sastanka?",
    "Jutros sam zaboravio ključeve na kuhinjskom stolu.",
    "Vlak je opet kasnio, pa sam propustio početak filma.",
    "Nemoj zaboraviti kupiti kruh i mlijeko na putu kući.",
  ],
  slk_Latn: [
    "Môžeš mi poslať tú správu ešte pred zajtrajšou poradou?",
    "Dnes ráno som nechal kľúče na stole v kuchyni.",
    "Vlak mal zase meškanie, a tak som zmeškal začiatok filmu.",
    "Nezabudni cestou domov kúpiť chlieb a mlieko.",
  ],
  msa_Latn: [
    "Boleh awak hantar laporan itu sebelum mesyuarat esok?",
    "Pagi tadi saya tertinggal kunci di atas meja dapur.",
    "Kereta api lewat lagi, jadi saya terlepas permulaan filem itu.",
    "Jangan lupa beli roti dan susu semasa balik ke rumah.",
  ],
  nob_Latn: [
    "Kan du sende meg rapporten før møtet i morgen?",
    "I morges glemte jeg nøklene mine på kjøkkenbordet.",
    "Toget var forsinket igjen, så jeg gikk glipp av starten på filmen.",
    "Husk å kjøpe brød og melk på vei hjem.",
  ],
  cat_Latn: [
    "Em pots enviar l'informe abans de la reunió de demà?",
    "Aquest matí m'he deixat les claus a la taula de la cuina.",
    "El tren ha tornat a arribar tard i m'he perdut el començament de la pel·lícula.",
    "No t'oblidis de comprar pa i llet quan tornis a casa.",
  ],
});
