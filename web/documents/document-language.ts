// A document is written in one language: it is detected once, from all of the document's text,
// and every segment is translated from it. Segment by segment, a code line or a list of
// names would each be taken for a language of their own and send the run to a pair the
// engine may not have.
import { Slices, detectLanguage, nextTurn } from "../pipeline/index";
import { type DocumentFormat, translateDocument } from "./formats/registry";

/** Words per vote: as many as detection reads of a text. */
const WINDOW_WORDS = 80;

/** What the pipeline assumes of a text in which detection names nothing. */
const UNNAMED = "eng_Latn";

/**
 * The language of a document's texts as a whole. The text is cut into windows of the words
 * detection reads, each window names a language or nothing, and the answer with the most
 * letters behind it wins: stray lines of code or names are outweighed by the prose around them.
 * A book holds tens of thousands of windows, so the pass gives the event loop a turn whenever
 * a slice of it has run its time.
 */
export async function documentLanguage(texts: Iterable<string>, slices: Slices = new Slices(nextTurn)): Promise<string> {
  const letters = new Map<string, number>();
  let best = UNNAMED;
  let bestLetters = 0;
  let words: string[] = [];
  const vote = () => {
    const window = words.join(" ");
    words = [];
    const weight = window.match(/\p{L}/gu)?.length ?? 0;
    if (weight === 0) return;
    const named = detectLanguage(window) ?? UNNAMED;
    const sum = (letters.get(named) ?? 0) + weight;
    letters.set(named, sum);
    if (sum > bestLetters) {
      best = named;
      bestLetters = sum;
    }
  };
  for (const text of texts) {
    for (const word of text.split(/\s+/)) {
      if (word === "") continue;
      words.push(word);
      if (words.length < WINDOW_WORDS) continue;
      vote();
      if (slices.due()) await slices.take();
    }
    if (slices.due()) await slices.take();
  }
  if (words.length > 0) vote();
  return best;
}

/** The segments a format translator sends, read by a pass that translates nothing. */
export async function documentTexts(format: DocumentFormat, bytes: Uint8Array): Promise<string[]> {
  const texts: string[] = [];
  await translateDocument(format, bytes, {
    translate: async (batch) => {
      texts.push(...batch);
      return batch;
    },
  });
  return texts;
}
