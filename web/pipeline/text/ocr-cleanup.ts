// Recognised text back into running sentences: lines rejoined, misread bullets dropped, and
// the headers, footers, addresses and phone numbers of letters and leaflets left out.

/** A line that ends a sentence: an end mark, then only closing quotes and brackets. */
const LINE_END_MARK = /[.!?:;\u060C\u061B\u061F\u3002\uFF0E\uFF01\uFF1F\u2026\u0964]["'\u2019\u201D)\]\u00BB]*$/u;

const BULLET_THEN_SPACE = /^\s*[eE\u00AE*\u00B7\u2022\u25BA\u25E6\-\u2014+\u00BB]\s+(?=\p{L})/u;
// A glyph stuck to a word: only before a capital that goes on in lower case, so "EXIT now"
// or "ERROR" keep their first letter.
const GLYPH_BEFORE_CAPITAL = /^\s*[eE\u00AE*]\s*(?=[A-Z]\p{Ll})/u;

const BOILERPLATE = [
  /\bpage\s?\d+\s?of\s?\d+\b/i,
  /\b\d{3}[).\s-]\d{3}[-\s]\d{4}\b/,
  /\b1[-\s]?800[-\s]?\d{3}[-\s]?\d{4}\b/,
  /\bwww\.\S+|https?:\/\/|@[\w.-]+\.\w{2,}/i,
  /\bsuite\s?\d+|\bbureau\s?\d+|\bstreet\b|\brue\b/i,
  /\b[A-Z]\d[A-Z]\s?\d[A-Z]\d\b/,
];

const ADDRESS_TAIL = [
  /\bInitials?:/,
  /\b\d{1,4}\s+\p{Lu}\p{L}*\s+(?:Street|Avenue|Road|rue|Bureau|Suite)/u,
  /(?:\(|\b)\d{3}\)?[.\s-]\d{3}[-\s]\d{4}/,
  /\bwww\./,
  /\bhttps?:\/\//,
  /\bMember(?:\s+of)?\s+the\b/,
  /\bMembre\s+d/,
];

const HEAD_END = /[.!?\u2026\u061F\u3002]$/u;
const LETTER = /\p{L}/u;

/** Lines wrapped by the layout joined again; a break after a sentence's end stays. */
export function rejoinWrappedLines(text: string): string {
  const paragraphs = text
    .replace(/\r\n?/g, "\n")
    .split(/\n[ \t]*\n+/)
    .map((paragraph) => {
      let joined = "";
      for (const line of paragraph.split("\n").map((l) => l.trim()).filter(Boolean)) {
        joined = joined ? `${joined}${LINE_END_MARK.test(joined) ? "\n" : " "}${line}` : line;
      }
      return joined;
    })
    .filter(Boolean);
  return paragraphs.join("\n\n").trim();
}

/** Drops one bullet that recognition read as a letter or sign at the start of a line. */
export function stripBulletGlyph(line: string): string {
  const spaced = BULLET_THEN_SPACE.exec(line);
  if (spaced) return line.slice(spaced[0].length);
  const stuck = GLYPH_BEFORE_CAPITAL.exec(line);
  if (stuck) return line.slice(stuck[0].length);
  return line;
}

/** Page numbers, phone numbers, links and addresses with few real words around them. */
export function isBoilerplateLine(line: string): boolean {
  const trimmed = line.trim();
  if (trimmed.length < 12) return false;
  const hits = BOILERPLATE.filter((pattern) => pattern.test(trimmed)).length;
  const longWords = trimmed
    .replace(/[^\p{L}\s]/gu, " ")
    .replace(/\s+/g, " ")
    .trim()
    .split(" ")
    .filter((word) => word.length > 3).length;
  return hits >= 4 || (hits >= 2 && longWords / hits < 8);
}

/** A sentence followed by an address, a phone number or a signature block keeps the sentence. */
export function cutAddressTail(line: string): string {
  let first = -1;
  for (const pattern of ADDRESS_TAIL) {
    const match = pattern.exec(line);
    if (match && (first < 0 || match.index < first)) first = match.index;
  }
  if (first < 20) return line;
  const head = line.slice(0, first).trim();
  return head.length >= 20 && HEAD_END.test(head) ? head : line;
}

/** The text of a screen region, ready to translate; empty when it was all boilerplate. */
export function cleanOcrText(text: string): string {
  return rejoinWrappedLines(text)
    .split("\n")
    .map((line) => cutAddressTail(stripBulletGlyph(line)))
    .filter((line) => line.trim() && !isBoilerplateLine(line))
    .join("\n")
    .trim();
}

/** The lines of a picture's text, each to be translated on its own; empty without any. */
export function pictureLines(text: string): string[] {
  const kept = text
    .split(/\r?\n/)
    .filter((line) => line.trim() === "" || LETTER.test(line))
    .join("\n");
  return rejoinWrappedLines(kept)
    .split(/\n+/)
    .map((line) => cutAddressTail(stripBulletGlyph(line).replace(/\s+/g, " ").trim()))
    .filter((line) => LETTER.test(line) && !isBoilerplateLine(line));
}
