// The batch function every format translator sends its segments through.
import { hasLetter, isLoneDataUri } from "./text";

export interface FormatOptions {
  /** Translates a list of texts; answers a list of the same length and order. */
  translate: (texts: string[]) => Promise<string[]>;
  /** Called with the done and total counts of segments sent for translation. */
  onProgress?: (done: number, total: number) => void;
  /** The BCP-47 tag of the language the run translates into, for formats that record it. */
  target?: string;
  /** Told what the user should know about a file that was translated all the same. */
  onNotice?: (message: string) => void;
}

export type FormatTranslator<In, Out = In> = (input: In, options: FormatOptions) => Promise<Out>;

export const SEGMENT_BATCH = 8;

const shouldSend = (text: string): boolean => text.trim() !== "" && hasLetter(text) && !isLoneDataUri(text);

const leadingSpace = (text: string): string => text.slice(0, text.length - text.trimStart().length);
const trailingSpace = (text: string): string => text.slice(text.trimEnd().length);

/**
 * Translates the texts that hold language, 8 at a time, and copies the others. Each segment is
 * sent without its outer white space and gets it back, so runs split at formatting changes
 * keep the spaces around them.
 */
export async function translateSegments(texts: readonly string[], options: FormatOptions): Promise<string[]> {
  const result = [...texts];
  const positions: number[] = [];
  texts.forEach((text, i) => {
    if (shouldSend(text)) positions.push(i);
  });
  const total = positions.length;
  options.onProgress?.(0, total);
  for (let start = 0; start < total; start += SEGMENT_BATCH) {
    const batch = positions.slice(start, start + SEGMENT_BATCH);
    const reply = await options.translate(batch.map((i) => texts[i].trim()));
    if (reply.length !== batch.length) {
      throw new Error(`translate callback returned ${reply.length} items for ${batch.length} inputs`);
    }
    batch.forEach((i, k) => {
      const source = texts[i];
      result[i] = leadingSpace(source) + reply[k].trim() + trailingSpace(source);
    });
    options.onProgress?.(start + batch.length, total);
  }
  return result;
}
