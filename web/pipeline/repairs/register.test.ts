import { describe, expect, it } from "vitest";
import {
  FORMAL_SWITCH_WARNING,
  INFORMAL_SWITCH_WARNING,
  type RegisterItem,
  classifyRegister,
  harmonizeRegister,
  sentenceRegister,
} from "./register";

const item = (text: string, extra: Partial<RegisterItem> = {}): RegisterItem => ({
  text,
  source: "",
  candidates: [],
  warnings: [],
  ...extra,
});

describe("classifyRegister", () => {
  it.each([
    ["Kannst du mir helfen?", "deu_Latn", "informal"],
    ["Können Sie mir helfen?", "deu_Latn", "formal"],
    ["Sie kommt morgen.", "deu_Latn", undefined],
    ["Du und Sie", "deu_Latn", undefined],
    ["Deine Datei ist fertig.", "deu_Latn", "informal"],
    ["Pouvez-vous venir ?", "fra_Latn", "formal"],
    ["¿Tú vienes?", "spa_Latn", "informal"],
    ["¿Puedes venir?", "spa_Latn", "informal"],
    ["Llámenos hoy.", "spa_Latn", "formal"],
    ["Ты где?", "rus_Cyrl", "informal"],
    ["Тыква готова.", "rus_Cyrl", undefined],
    ["Вы где?", "rus_Cyrl", "formal"],
    ["به تو گفتم", "fas_Arab", "informal"],
    ["شما کجا هستید", "fas_Arab", "formal"],
    ["Sen nerede?", "tur_Latn", "informal"],
    ["Kannst du", "jpn_Jpan", undefined],
  ])("%s in %s → %s", (text, target, register) => {
    expect(classifyRegister(text, target)).toBe(register);
  });
});

describe("sentenceRegister", () => {
  it("counts an English source addressing the reader as formal", () => {
    expect(sentenceRegister(item("Hier klicken.", { source: "Click here" }), "deu_Latn", "eng_Latn")).toBeUndefined();
    expect(sentenceRegister(item("Hier klicken.", { source: "You can click here" }), "deu_Latn", "eng_Latn")).toBe("formal");
    expect(sentenceRegister(item("Hier klicken.", { source: "Vous pouvez" }), "deu_Latn", "fra_Latn")).toBeUndefined();
    expect(sentenceRegister(item("ここ", { source: "You can" }), "jpn_Jpan", "eng_Latn")).toBeUndefined();
  });
});

describe("harmonizeRegister", () => {
  it("moves a minority sentence to a majority candidate", () => {
    const items = [
      item("Bitte melden Sie sich an."),
      item("Dann öffnen Sie die Datei."),
      item("Jetzt kannst du speichern.", { candidates: ["Jetzt speichern.", "Jetzt können Sie speichern."] }),
    ];
    expect(harmonizeRegister(items, "deu_Latn", "eng_Latn")).toEqual({ majority: "formal", changed: [2], warned: [] });
    expect(items[2]).toMatchObject({
      text: "Jetzt können Sie speichern.",
      candidates: ["Jetzt kannst du speichern.", "Jetzt speichern."],
      warnings: [],
    });
  });

  it("warns a minority sentence without such a candidate", () => {
    const items = [item("Bitte melden Sie sich an."), item("Dann öffnen Sie die Datei."), item("Jetzt kannst du speichern.")];
    expect(harmonizeRegister(items, "deu_Latn", "eng_Latn").warned).toEqual([2]);
    expect(items[2].warnings).toEqual([{ text: INFORMAL_SWITCH_WARNING, kind: "address-switch" }]);
    // a second pass over the same sentences marks them once
    harmonizeRegister(items, "deu_Latn", "eng_Latn");
    expect(items[2].warnings).toHaveLength(1);

    const informal = [item("Kannst du kommen?"), item("Hast du Zeit, dir das anzusehen?"), item("Haben Sie Zeit?")];
    harmonizeRegister(informal, "deu_Latn", "eng_Latn");
    expect(informal[2].warnings.map((w) => w.text)).toEqual([FORMAL_SWITCH_WARNING]);
  });

  it("changes nothing without a majority, for locked sentences or single items", () => {
    const tie = [item("Kannst du?"), item("Hast du?"), item("Dann können Sie."), item("Dann haben Sie.")];
    expect(harmonizeRegister(tie, "deu_Latn", "eng_Latn")).toEqual({ majority: undefined, changed: [], warned: [] });

    const locked = [item("Dann können Sie."), item("Dann haben Sie."), item("Hast du?", { locked: true })];
    expect(harmonizeRegister(locked, "deu_Latn", "eng_Latn").warned).toEqual([]);
    expect(locked[2].warnings).toEqual([]);

    expect(harmonizeRegister([item("Hast du?")], "deu_Latn", "eng_Latn").majority).toBeUndefined();
  });
});
