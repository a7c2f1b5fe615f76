import { describe, expect, it } from "vitest";
import {
  LABEL_NUMBERS_WARNING,
  NEGATION_ADDED_WARNING,
  NEGATION_LOST_WARNING,
  LAST_WORD_CUT_WARNING,
  PLACEHOLDER_OUTPUT_WARNING,
  STRAY_SPLIT_WARNING,
  WORD_LEFT_WARNING,
} from "./guard-warnings";
import {
  isLastWordCut,
  isOriginalWordLeft,
  isPlaceholderOutput,
  labelNumbersDiffer,
  meaningGuardWarnings,
  negationWarnings,
  straySplitWarnings,
} from "./meaning-guards";

const UNIVERSAL = 'an "all / every / always" may have been lost — check it';
const CONDITIONAL = 'an "if / unless" condition may have been lost — check it';
const OBLIGATION = 'an obligation ("must / shall") may have been lost — check it';

describe("meaningGuardWarnings", () => {
  it.each([
    ["lost universal", "The offer is valid for all users.", "eng_Latn", "La oferta es válida para los usuarios.", "spa_Latn", [UNIVERSAL]],
    ["kept universal", "The offer is valid for all users.", "eng_Latn", "La oferta es válida para todos los usuarios.", "spa_Latn", []],
    ["negated on both sides", "No user can see any file.", "eng_Latn", "Ningún usuario no puede ver archivos.", "spa_Latn", []],
    ["lost obligation", "You must sign in.", "eng_Latn", "Sie melden sich an.", "deu_Latn", [OBLIGATION]],
    ["no Japanese conditional", "If it rains, stay home.", "eng_Latn", "雨なら家にいて。", "jpn_Jpan", []],
    ["lost conditional", "If it rains, stay home.", "eng_Latn", "Bleib zu Hause.", "deu_Latn", [CONDITIONAL]],
    ["untabled language", "You must sign in.", "eng_Latn", "Ingia.", "swh_Latn", []],
  ])("%s", (_name, source, sourceCode, output, targetCode, warnings) => {
    expect(meaningGuardWarnings(source, sourceCode, output, targetCode)).toEqual(warnings);
  });

  it("appends the word-level warnings in their order", () => {
    expect(meaningGuardWarnings("Export", "eng_Latn", "Export exportieren", "deu_Latn")).toEqual([WORD_LEFT_WARNING]);
    expect(meaningGuardWarnings("Page 3 of 10", "eng_Latn", "Seite 3 von 10 2", "deu_Latn")).toEqual([
      LABEL_NUMBERS_WARNING,
    ]);
    expect(meaningGuardWarnings("Page 3 of 10", "eng_Latn", "Seite 3 von 11", "deu_Latn")).toEqual([]);
    expect(meaningGuardWarnings("Hello", "eng_Latn", "<2de> Hallo", "deu_Latn")).toEqual([PLACEHOLDER_OUTPUT_WARNING]);
    expect(meaningGuardWarnings("Configure the connection", "eng_Latn", "Konfiguriere die Verbindung Verb", "deu_Latn")).toEqual([
      LAST_WORD_CUT_WARNING,
    ]);
  });
});

describe("word-level checks", () => {
  it.each([
    ["Configure the connection", "Konfiguriere die Verbindung Verb", true],
    ["Configure the connection", "Konfiguriere die Verbindung", false],
    ["Open it", "Öffne es ab", false],
    // The source ends on the stem of an earlier word, so the output may too.
    ["Translation and transl", "Übersetzung und Übers", false],
  ])("lastWordCut(%s, %s) → %s", (source, output, cut) => {
    expect(isLastWordCut(source, output)).toBe(cut);
  });

  it.each([
    ["Page 3 of 10", "Seite 3 von 10", false],
    ["Page 3 of 10", "Seite 3 von 10 2", true],
    ["Step ٣", "Schritt 3", false],
    ["Page 3 of 10.", "Seite 3 von 10 2", false],
    ["The quick brown fox jumps 3 times", "3 3", false],
    ["Total", "Summe 5", false],
  ])("labelNumbersDiffer(%s, %s) → %s", (source, output, differ) => {
    expect(labelNumbersDiffer(source, output)).toBe(differ);
  });

  it.each([
    ["Export", "Export exportieren", true],
    ["Export", "Exports exportieren", true],
    ["Café", "cafe Kaffee", true],
    ["Export", "Export", false],
    ["Export", "Export Export", false],
    ["Go", "Go gehen", false],
    ["Export data", "Export exportieren", false],
  ])("originalWordLeft(%s, %s) → %s", (source, output, left) => {
    expect(isOriginalWordLeft(source, output)).toBe(left);
  });

  it.each([
    ["<2de> Hallo", true],
    ["  <2ZH_hant>x", true],
    ["Hallo <2de><2fr> <2es>", true],
    ["<unk> <UNK><unk>", true],
    ["Hallo <2de>", false],
    ["a < 2 and b > 1", false],
    ["", false],
  ])("placeholderOutput(%s) → %s", (output, placeholder) => {
    expect(isPlaceholderOutput(output)).toBe(placeholder);
  });
});

describe("straySplitWarnings", () => {
  const stray = { text: STRAY_SPLIT_WARNING, kind: "stray-split" };
  it.each([
    ["Press the red button.", "Drücken Sie die rote. Taste.", [stray]],
    ["Press the red button.", "Drücken Sie die rote Taste.", []],
    ["First one. Second one.", "Erster. Zweiter.", []],
    ["Press the red button now.", "Drücken Sie jetzt den Knopf. Dann warten Sie bitte kurz.", []],
  ])("%s → %s", (source, output, warnings) => {
    expect(straySplitWarnings(source, output)).toEqual(warnings);
  });
});

const PERMISSION = 'a permission ("may / allowed") may have been lost — check it';

describe("meaning guards on faithful real translations", () => {
  it.each([
    // the future is how Spanish law renders "shall"; "todas" is "all"
    [
      "Slavery and the slave trade shall be prohibited in all their forms.",
      "eng_Latn",
      "La esclavitud y la trata de esclavos serán prohibidas en todas sus formas.",
      "spa_Latn",
    ],
    ["You may leave unless it rains.", "eng_Latn", "Puedes salir a no ser que llueva.", "spa_Latn"],
    ["Toda persona tiene derecho a la vida.", "spa_Latn", "All person has right to life.", "eng_Latn"],
    ["Everyone is entitled to all the rights.", "eng_Latn", "Все люди имеют право на все права.", "rus_Cyrl"],
    ["Everyone has the right to life.", "eng_Latn", "Toda persona tiene derecho a la vida.", "spa_Latn"],
    // a negated "shall" is one prohibition, whatever modal carries it
    ["No one shall be held in slavery.", "eng_Latn", "Niemand darf in Sklaverei gehalten werden.", "deu_Latn"],
    ["No one shall be subjected to torture.", "eng_Latn", "Không ai bị tra tấn.", "vie_Latn"],
  ])("%s → %s: no warning", (source, sourceCode, output, targetCode) => {
    expect(meaningGuardWarnings(source, sourceCode, output, targetCode)).toEqual([]);
  });

  it.each([
    // a permission future is no obligation
    ["You must save the file.", "Podrá guardar el archivo.", "spa_Latn", [OBLIGATION]],
    ["You must save the file.", "Puede guardar el archivo.", "spa_Latn", [OBLIGATION]],
    ["Everyone may leave.", "Alle gehen.", "deu_Latn", [PERMISSION]],
  ])("%s → %s still warns", (source, output, targetCode, warnings) => {
    expect(meaningGuardWarnings(source, "eng_Latn", output, targetCode)).toEqual(warnings);
  });

  // "tener que" carries the obligation in every person and tense, as "deber" does
  it.each([
    ["I have to leave now.", "Tengo que irme ahora."],
    ["We have to pay the invoice.", "Tenemos que pagar la factura."],
    ["You all have to wait here.", "Tenéis que esperar aquí."],
    ["You are going to have to pay twice.", "Vas a tener que pagar dos veces."],
    ["Yesterday they still have to restart the server.", "Ayer todavía tuvieron que reiniciar el servidor."],
    ["She has to go home.", "Tenía que irse a casa."],
    ["You will have to enter the code again.", "Tendrás que introducir el código otra vez."],
    ["We would have to start over.", "Tendríamos que empezar de nuevo."],
    ["It may be that you have to wait.", "Puede que tengas que esperar."],
    ["You have to restart it.", "Hubo que reiniciarlo."],
  ])("%s → %s keeps the obligation", (source, output) => {
    expect(meaningGuardWarnings(source, "eng_Latn", output, "spa_Latn")).not.toContain(OBLIGATION);
  });

  it.each(["Tengo que irme.", "Tuvimos que esperar."])("%s as a source loses its obligation in a translation without one", (source) => {
    expect(meaningGuardWarnings(source, "spa_Latn", "I leave.", "eng_Latn")).toContain(OBLIGATION);
  });
});

describe("negationWarnings", () => {
  it.each([
    // a negative pronoun turned positive
    ["Nadie podrá ser arbitrariamente detenido.", "spa_Latn", "Anybody will be able to be arbitrarily arrested.", "eng_Latn", [NEGATION_LOST_WARNING]],
    ["No one shall be held in slavery.", "eng_Latn", "Chacun sera tenu en esclavage.", "fra_Latn", [NEGATION_LOST_WARNING]],
    // "must not" rendered as "does not have to"
    ["You must not share your password.", "eng_Latn", "No tienes que compartir tu contraseña.", "spa_Latn", [NEGATION_LOST_WARNING]],
    ["You must not share your password.", "eng_Latn", "Du musst dein Passwort nicht teilen.", "deu_Latn", [NEGATION_LOST_WARNING]],
    ["Everyone has the right to life.", "eng_Latn", "Nadie tiene derecho a la vida.", "spa_Latn", [NEGATION_ADDED_WARNING]],
    ["Everyone has the right to life.", "eng_Latn", "人人不有权享有生命。", "zho_Hans", [NEGATION_ADDED_WARNING]],
  ])("%s → %s", (source, sourceCode, output, targetCode, warnings) => {
    expect(negationWarnings(source, sourceCode, output, targetCode, false)).toEqual(warnings);
  });

  it.each([
    ["No one shall be held in slavery.", "eng_Latn", "Nadie estará sometido a esclavitud.", "spa_Latn"],
    ["No one shall be held in slavery.", "eng_Latn", "Ninguém será mantido em escravatura.", "por_Latn"],
    ["No one shall be held in slavery.", "eng_Latn", "कोई भी ग़ुलामी की हालत में न रखा जाएगा।", "hin_Deva"],
    ["You must not share your password.", "eng_Latn", "No debes compartir tu contraseña.", "spa_Latn"],
    // a negation the translation needs for "until", "innocent" or "independent"
    ["He is presumed innocent until proved guilty.", "eng_Latn", "Se presume su inocencia mientras no se pruebe su culpabilidad.", "spa_Latn"],
    // "must" built with a negation, "any" built with a negative particle, "others" holding غير
    ["They should act in a spirit of brotherhood.", "eng_Latn", "同胞の精神をもって行動しなければならない。", "jpn_Jpan"],
    ["Everyone has the right to recognition everywhere.", "eng_Latn", "Каждый человек, где бы он ни находился, имеет право на признание.", "rus_Cyrl"],
    ["Everyone has the right to own property with others.", "eng_Latn", "لكل شخص حق التملك بالاشتراك مع غيره.", "arb_Arab"],
    // a language without a pattern cannot be compared
    ["No one shall be held in slavery.", "eng_Latn", "Hakuna mtu atakayeshikwa utumwani.", "swh_Latn"],
  ])("%s → %s: no warning", (source, sourceCode, output, targetCode) => {
    expect(negationWarnings(source, sourceCode, output, targetCode, false)).toEqual([]);
  });

  it("keeps the inversion rule: a conditioned negation must survive, unchecked languages say so", () => {
    const source = "It will not ship until Monday.";
    expect(negationWarnings(source, "eng_Latn", "Se envía el lunes.", "spa_Latn", true)).toEqual([NEGATION_LOST_WARNING]);
    expect(negationWarnings(source, "eng_Latn", "No se envía hasta el lunes.", "spa_Latn", true)).toEqual([]);
    expect(negationWarnings(source, "eng_Latn", "Itasafirishwa Jumatatu.", "swh_Latn", true)).toHaveLength(1);
  });
});
