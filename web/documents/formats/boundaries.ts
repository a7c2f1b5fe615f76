// Paragraphs cut by boundaries the translation must keep in place: a tab, a line break, a
// field, inline code, a footnote reference, a change of formatting. A paragraph is the list of
// text pieces between its boundaries. Each line of it is sent as one text with each boundary
// inside the line as a placeholder, so the engine sees the whole sentence, and the translation
// is cut back at the placeholders; a line break, a tab or a page break ends the text sent, so
// an engine that reorders words never moves one onto another line. A translation that lost,
// repeated or reordered its placeholders is not guessed at: that line's pieces are then
// translated one by one.
import { type FormatOptions, translateSegments } from "./segments";

/**
 * `n` in backquotes: the pipeline shields backquoted code as a protected token, so the engine
 * carries it unchanged, and with no letters it survives any change of case.
 */
const placeholder = (k: number): string => "`" + k + "`";
const PLACEHOLDER = /`(\d{1,4})`/g;
const MAX_BOUNDARIES = 9999;

const isBlank = (text: string): boolean => text.trim() === "";
const isSpace = (ch: string | undefined): boolean => ch !== undefined && /\s/.test(ch);

/** What a paragraph sends: pieces `first`..`last` joined by placeholders, the rest kept. */
export interface EncodedParagraph {
  text: string;
  first: number;
  last: number;
  /** Per boundary from `first`: a space was added before / after its placeholder. */
  spaceBefore: boolean[];
  spaceAfter: boolean[];
}

/**
 * The text sent for a paragraph of `pieces` (n pieces around n - 1 boundaries), or undefined
 * when the pieces themselves hold a backquote, which a placeholder could not be told from.
 * Blank pieces at either end and the boundaries beside them stay where they are and are not
 * sent. A placeholder touching a letter gets a space on that side, so the word around it is
 * still a word to the engine; that space is taken out again on the way back.
 */
export function encodeBoundaries(pieces: readonly string[]): EncodedParagraph | undefined {
  let first = pieces.findIndex((p) => !isBlank(p));
  if (first < 0) first = pieces.length;
  let last = pieces.length - 1;
  while (last > first && isBlank(pieces[last])) last--;
  const spaceBefore: boolean[] = [];
  const spaceAfter: boolean[] = [];
  if (first >= pieces.length) return { text: "", first, last: first - 1, spaceBefore, spaceAfter };
  if (last - first > MAX_BOUNDARIES || pieces.slice(first, last + 1).some((p) => p.includes("`"))) return undefined;
  let text = pieces[first];
  for (let k = first; k < last; k++) {
    const before = !isSpace(text.at(-1));
    const next = pieces[k + 1];
    // Between two placeholders one space is enough.
    const after = !isSpace(next[0]) && next !== "";
    text += (before ? " " : "") + placeholder(k) + (after ? " " : "") + next;
    spaceBefore.push(before);
    spaceAfter.push(after || next === "");
  }
  return { text, first, last, spaceBefore, spaceAfter };
}

const dropFirstSpace = (text: string): string => (isSpace(text[0]) ? text.slice(1) : text);
const dropLastSpace = (text: string): string => (isSpace(text.at(-1)) ? text.slice(0, -1) : text);

/**
 * The pieces of a paragraph from the translation of its encoded text, or undefined when the
 * translation does not hold each placeholder once and in order, or put words where the source
 * had only white space. Blank pieces keep their source text.
 */
export function decodeBoundaries(translation: string, pieces: readonly string[], encoded: EncodedParagraph): string[] | undefined {
  const { first, last } = encoded;
  const out = [...pieces];
  if (last < first) return out;
  const cuts: { at: number; end: number }[] = [];
  let expected = first;
  for (const m of translation.matchAll(PLACEHOLDER)) {
    if (Number(m[1]) !== expected) return undefined;
    cuts.push({ at: m.index!, end: m.index! + m[0].length });
    expected++;
  }
  if (expected !== last) return undefined;
  let from = 0;
  for (let k = first; k <= last; k++) {
    const cut = cuts[k - first];
    let piece = translation.slice(from, cut ? cut.at : translation.length);
    if (k > first && encoded.spaceAfter[k - first - 1]) piece = dropFirstSpace(piece);
    if (k < last && encoded.spaceBefore[k - first]) piece = dropLastSpace(piece);
    if (isBlank(pieces[k])) {
      if (!isBlank(piece)) return undefined;
    } else {
      out[k] = piece;
    }
    if (cut) from = cut.end;
  }
  return out;
}

/**
 * Translates lines given as their pieces between boundaries, each sent whole with its
 * boundaries as placeholders. A line whose translation did not keep its placeholders has its
 * pieces translated separately, and the progress counts those texts on top of the lines.
 */
async function translateLines(paragraphs: readonly (readonly string[])[], options: FormatOptions): Promise<string[][]> {
  const encoded = paragraphs.map(encodeBoundaries);
  let sentTotal = 0;
  const translations = await translateSegments(
    encoded.map((e) => e?.text ?? ""),
    {
      translate: options.translate,
      onProgress: (done, total) => {
        sentTotal = total;
        options.onProgress?.(done, total);
      },
    },
  );
  const out: (string[] | undefined)[] = paragraphs.map((pieces, i) => {
    const e = encoded[i];
    if (!e) return undefined;
    // The source's own pieces when nothing changed, so an untranslated paragraph stays exact.
    if (translations[i] === e.text) return [...pieces];
    return decodeBoundaries(translations[i], pieces, e);
  });

  const retry = paragraphs.flatMap((pieces, i) => (out[i] ? [] : pieces.map((_, k) => [i, k] as const)));
  if (retry.length > 0) {
    const separate = await translateSegments(
      retry.map(([i, k]) => paragraphs[i][k]),
      {
        translate: options.translate,
        onProgress: (done, total) => options.onProgress?.(sentTotal + done, sentTotal + total),
      },
    );
    retry.forEach(([i, k], n) => {
      out[i] ??= [...paragraphs[i]];
      out[i]![k] = separate[n];
    });
  }
  return out as string[][];
}

/**
 * What stands between two pieces. Formatting, a field, a note reference or inline code is
 * `inline`: the line goes on around it. A line break is a `break`, which one sentence may run
 * over; a tab, a page or a column break is a `separator`, which always ends the line.
 */
export type Boundary = "inline" | "break" | "separator";

export interface ParagraphLines {
  /** Per paragraph, what each of its boundaries is; a paragraph without them is one line. */
  boundaries?: readonly (readonly Boundary[] | undefined)[];
  /** The text itself ends a line at a tab or form feed (a separator) or a line feed, carriage return or vertical tab (a break). */
  breaksInText?: boolean;
}

const BREAK_IN_TEXT = /(\r\n|[\t\n\r\v\f])/;
const inTextBoundary = (mark: string): Boundary => (mark === "\t" || mark === "\f" ? "separator" : "break");

/** A line's end mark, behind any closing quotes or brackets. */
const END_MARK = /[.!?…:;。！？؟]["'”’»)\]]*$/u;
/** A first word in lower case that is a word, not an address or a path. */
const LOWER_CASE_WORD = /^\p{Ll}/u;
const ADDRESS_LIKE = /[/\\@]|^www\./i;

/**
 * One sentence runs over a line break when the line before ends without an end mark and the
 * next begins with a lower-case word; it is then sent whole, as the author wrote it.
 */
export function runsOverBreak(before: string, after: string): boolean {
  const first = after.trim().split(/\s/, 1)[0];
  return !END_MARK.test(before.trim()) && LOWER_CASE_WORD.test(first) && !ADDRESS_LIKE.test(first);
}

interface Joint {
  kind: Boundary;
  /** The characters of a break or separator inside a piece's own text. */
  inText?: string;
}

/** A paragraph as atoms (its pieces, cut at breaks in their text) and the joints between them. */
function atomsOf(pieces: readonly string[], boundaries: readonly Boundary[] | undefined, breaksInText: boolean) {
  const atoms: string[] = [];
  const joints: Joint[] = [];
  const pieceOf: number[] = [];
  pieces.forEach((piece, k) => {
    if (k > 0) joints.push({ kind: boundaries?.[k - 1] ?? "inline" });
    const parts = breaksInText && BREAK_IN_TEXT.test(piece) ? piece.split(BREAK_IN_TEXT) : [piece];
    parts.forEach((part, j) => {
      if (j % 2 === 1) joints.push({ kind: inTextBoundary(part), inText: part });
      else {
        atoms.push(part);
        pieceOf.push(k);
      }
    });
  });
  return { atoms, joints, pieceOf };
}

/** The atoms' lines as ranges [start, end): cut at every separator and every break no sentence runs over. */
function lineRanges(atoms: readonly string[], joints: readonly Joint[]): [number, number][] {
  const spans: [number, number][] = [];
  let start = 0;
  joints.forEach((joint, k) => {
    if (joint.kind === "inline") return;
    spans.push([start, k + 1]);
    start = k + 1;
  });
  spans.push([start, atoms.length]);
  if (spans.length === 1) return spans;
  const text = ([a, b]: [number, number]) => atoms.slice(a, b).join("");
  const lines: [number, number][] = [spans[0]];
  for (let k = 1; k < spans.length; k++) {
    const last = lines[lines.length - 1];
    if (joints[spans[k][0] - 1].kind === "break" && runsOverBreak(text(spans[k - 1]), text(spans[k]))) last[1] = spans[k][1];
    else lines.push(spans[k]);
  }
  return lines;
}

/**
 * Translates paragraphs given as their pieces between boundaries, through the format's batch
 * function; answers each paragraph's pieces in the same number and order. Each line of a
 * paragraph is translated on its own, so no word leaves its line; breaks and separators in a
 * piece's own text come back as they were.
 */
export async function translateBoundedParagraphs(
  paragraphs: readonly (readonly string[])[],
  options: FormatOptions,
  lines: ParagraphLines = {},
): Promise<string[][]> {
  // Most paragraphs are one piece without a break in it: that piece is its only line, sent as
  // it is, with nothing cut or joined on either way.
  const whole = (pieces: readonly string[]) => pieces.length === 1 && !(lines.breaksInText && BREAK_IN_TEXT.test(pieces[0]));
  const split = paragraphs.map((pieces, i) => {
    if (whole(pieces)) return undefined;
    const { atoms, joints, pieceOf } = atomsOf(pieces, lines.boundaries?.[i], lines.breaksInText ?? false);
    return { atoms, joints, pieceOf, ranges: pieces.length === 0 ? [] : lineRanges(atoms, joints) };
  });
  const sent: (readonly string[])[] = [];
  split.forEach((s, i) => {
    if (!s) sent.push(paragraphs[i]);
    else for (const [a, b] of s.ranges) sent.push(s.atoms.slice(a, b));
  });
  const translated = await translateLines(sent, options);
  let next = 0;
  return split.map((s, i) => {
    if (!s) return translated[next++];
    const { joints, pieceOf, ranges } = s;
    const out: string[] = [];
    ranges.forEach(() => out.push(...translated[next++]));
    const pieces = paragraphs[i].map(() => "");
    out.forEach((atom, k) => {
      pieces[pieceOf[k]] += atom + (joints[k]?.inText ?? "");
    });
    return pieces;
  });
}
