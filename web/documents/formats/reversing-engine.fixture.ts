// An engine that reorders as a rule-based engine may: the words of each text it is given come
// back in reverse order, while every placeholder stays at the place it held among the tokens,
// as Apertium keeps its format blocks. Any word that a format sends across a visible boundary
// therefore lands on the other side of it. Placeholders are the pipeline's (ZXQTERM0ZXQ) and
// the formats' own (`0`), so the engine serves behind the pipeline and straight behind a format.
import type { EngineAdapter } from "../../pipeline/index";
import type { FormatOptions } from "./segments";

const PLACEHOLDER = "ZXQTERM\\d+ZXQ|`\\d+`";
const TOKENS = new RegExp(`${PLACEHOLDER}|\\s+|\\S+?(?=${PLACEHOLDER}|\\s|$)`, "g");
const IS_PLACEHOLDER = new RegExp(`^(?:${PLACEHOLDER})$`);
const isWord = (token: string): boolean => !/^\s/.test(token) && !IS_PLACEHOLDER.test(token);

export function reverseWords(text: string): string {
  const tokens = text.match(TOKENS) ?? [];
  const words = tokens.filter(isWord).reverse();
  let next = 0;
  return tokens.map((token) => (isWord(token) ? words[next++] : token)).join("");
}

export const reversingEngine: EngineAdapter = {
  id: "reversing",
  where: "device",
  translate: async (text) => reverseWords(text),
};

/** The engine straight behind a format: what the format sends comes back reversed. */
export const reversingOptions: FormatOptions = { translate: async (texts) => texts.map(reverseWords) };
