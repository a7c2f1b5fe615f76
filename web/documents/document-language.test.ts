import { describe, expect, it } from "vitest";
import { Slices, detectLanguage, nextTurn } from "../pipeline/index";
import { documentLanguage, documentTexts } from "./document-language";
import { encodeUtf8 } from "./formats/text";

// A page of an English manual whose stray lines each pass for another language on their own.
const MANUAL = [
  "Enumerating devices",
  "When the driver starts, it lists every device that is attached to the bus and reports each one that does not answer.",
  'printf("%s failed to enumerate: %s\\n", xnGetStatusString(it.Error()));',
  "Jan Kowalski, Piotr Nowak, Zbigniew Wiśniewski, Łukasz Dąbrowski",
  "The status string tells you why a device failed, and the error code can be looked up in the table at the end of this chapter.",
  "Tomáš Dvořák, Jiří Novák, Petr Svoboda",
];

describe("documentLanguage", () => {
  it("takes a document's language from all of its text, not from its stray lines", async () => {
    expect([MANUAL[2], MANUAL[3], MANUAL[5]].map((line) => detectLanguage(line))).toEqual(["ces_Latn", "pol_Latn", "ces_Latn"]);
    expect(await documentLanguage(MANUAL)).toBe("eng_Latn");
  });

  it("gives the event loop a turn between its slices, and votes as it would at once", async () => {
    const book = Array.from({ length: 400 }, (_, i) => `${MANUAL[i % MANUAL.length]} ${i}`);
    let turnTaken = false;
    setImmediate(() => (turnTaken = true));
    const sliced = documentLanguage(book, new Slices(nextTurn, 0));
    expect(turnTaken).toBe(false);
    const named = await sliced;
    expect(turnTaken).toBe(true);
    expect(named).toBe(await documentLanguage(book, new Slices()));
  });

  it.each([
    [
      "German list items too short to name alone",
      ["Einkaufsliste", "Milch und Brot", "die Eier für den Kuchen", "Äpfel, Birnen und Trauben", "Kaffee für das Büro", "Bitte nicht vergessen: die Schlüssel sind bei der Nachbarin, und der Hund braucht auch Futter."],
      "deu_Latn",
    ],
    [
      "Spanish prose with an English quotation",
      [
        "El informe de este año muestra que las ventas crecieron en todas las regiones, y que la mayoría de los clientes está contenta con el servicio.",
        "As the manager said: the best is yet to come.",
        "Por eso el equipo quiere abrir una nueva oficina en la ciudad antes del verano, con más personas para el soporte.",
      ],
      "spa_Latn",
    ],
    ["Japanese without spaces", ["明日の会議の前に報告書を送ってもらえますか。", "今朝、鍵を台所のテーブルに置き忘れました。"], "jpn_Jpan"],
    ["nothing but numbers", ["12", "3.5 %", "—"], "eng_Latn"],
  ])("%s", async (_name, texts, code) => {
    expect(await documentLanguage(texts)).toBe(code);
  });
});

describe("documentTexts", () => {
  it("reads the segments a format sends, leaving out lines without letters", async () => {
    const text = "# Guide\n\nFirst paragraph here.\n\n```sh\nmake run\n```\n\n- 42\n- Second item\n";
    expect(await documentTexts("md", encodeUtf8(text))).toEqual(["Guide", "First paragraph here.", "Second item"]);
  });
});
