// The pipeline on published translations of one long legal text in many scripts: whole
// paragraphs through an engine that copies its input, and English sentences through an
// engine that answers the published translation. Nothing may be lost or cut, no piece may
// exceed the segmenter's limit, and faithful translations may raise few warnings.

import { describe, expect, it } from "vitest";
import { LENGTH_LIMIT, MEANING_GUARDS, translate } from "../../web/pipeline/index";
import { identityEngine, publishedEngine, sentencePairs } from "./published-pairs";
import { alignedParagraphs } from "./udhr-corpus";

const LANGUAGES = [
  "spa_Latn", "fra_Latn", "deu_Latn", "por_Latn", "tur_Latn", "vie_Latn", "ind_Latn", "hun_Latn", "rus_Cyrl",
  "ell_Grek", "zho_Hans", "jpn_Jpan", "kor_Hang", "tha_Thai", "hin_Deva", "nep_Deva", "ben_Beng", "pan_Guru",
  "urd_Arab", "arb_Arab", "fas_Arab", "heb_Hebr", "amh_Ethi", "khm_Khmr", "mya_Mymr", "hye_Armn",
];
const PARAGRAPHS = 12;
const SENTENCES = 14;

/** Letters and numbers only, composed and lower-cased: what a cut or a loss would change. */
const content = (text: string): string =>
  (text.normalize("NFC").toLowerCase().match(/[\p{L}\p{M}\p{N}]/gu) ?? []).join("");

describe("published paragraphs through an engine that copies", () => {
  it.each(LANGUAGES)("%s comes back whole, in pieces within the limit", async (flores) => {
    const paragraphs = alignedParagraphs(flores).slice(0, PARAGRAPHS).map((p) => p.text);
    expect(paragraphs.length).toBe(PARAGRAPHS);
    const engine = identityEngine();
    const result = await translate(paragraphs.join("\n\n"), { source: flores, target: "eng_Latn", engine });

    const back = result.text.split("\n\n");
    expect(back.map(content)).toEqual(paragraphs.map(content));
    expect(engine.seen.length).toBeGreaterThanOrEqual(PARAGRAPHS);
    const over = engine.seen.filter((t) => t.length > LENGTH_LIMIT);
    expect(over).toEqual([]);
  });
});

type GuardName = "negation" | "numbers" | (typeof MEANING_GUARDS)[number]["name"];

function guardOf(warning: string): GuardName | undefined {
  if (/negation/.test(warning)) return "negation";
  if (/^check the number|adds (?:a number|numbers)|numbers in this label/.test(warning)) return "numbers";
  return MEANING_GUARDS.find((g) => g.warning === warning)?.name;
}

describe("English sentences through an engine that answers the published translation", () => {
  const warned = new Map<GuardName, number>();
  let sentences = 0;

  it.each(LANGUAGES)("%s: every published sentence survives, numbers included", async (flores) => {
    const pairs = sentencePairs(flores).slice(0, SENTENCES);
    expect(pairs.length).toBe(SENTENCES);
    const engine = publishedEngine(new Map(pairs.map((p) => [p.english, p.text])));
    // One paragraph per pair, so segmentation meets each English sentence on its own.
    const result = await translate(pairs.map((p) => p.english).join("\n\n"), { source: "eng_Latn", target: flores, engine });

    expect(result.sentences.map((s) => content(s.text))).toEqual(pairs.map((p) => content(p.text)));
    for (const s of result.sentences) {
      sentences++;
      for (const g of new Set(s.warnings.map((w) => guardOf(w.text)))) if (g) warned.set(g, (warned.get(g) ?? 0) + 1);
    }
  });

  it("raises each guard's warning on fewer than 5% of the faithful sentences", () => {
    expect(sentences).toBe(SENTENCES * LANGUAGES.length);
    const tooOften = [...warned].filter(([, n]) => n / sentences >= 0.05);
    expect(tooOften).toEqual([]);
  });
});
