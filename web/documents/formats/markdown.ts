// Markdown, by paragraph: the lines of one paragraph are one text, as a Markdown reader joins
// them, and the translation is wrapped again to the paragraph's width behind its markers. What
// is markup rather than language stays as it is: code fences, HTML comments, inline code, link
// and image targets, HTML tags and inline data URIs. They are boundaries inside the text, so
// the sentence around them is sent whole and they come back where they stood.
import { translateBoundedParagraphs } from "./boundaries";
import { splitListPrefix } from "./plain-text";
import type { FormatOptions } from "./segments";
import { detectEol, splitBom } from "./text";

const FENCE = /^\s*(?:```|~~~)/;
/** Quote markers in front of a line, and a heading's number signs: structure, not language. */
const QUOTE_PREFIX = /^[ \t]*(?:>[ \t]?)+/;
const HEADING_PREFIX = /^#{1,6}(?:[ \t]+|$)/;
/** A link reference definition, "[label]: target", is all markup. */
const REFERENCE_DEFINITION = /^ {0,3}\[[^\]]*\]:/;
const DATA_URI_AT = /data:[A-Za-z0-9.+-]+\/[A-Za-z0-9.+-]+;base64,[A-Za-z0-9+/=]+/y;

interface Span {
  start: number;
  end: number;
}

/** For each run of backquotes, where the next run of the same length ends: a code span. */
function backquoteCloses(line: string): Map<number, number> {
  const runs: Span[] = [];
  for (let i = line.indexOf("`"); i >= 0; i = line.indexOf("`", i)) {
    const start = i;
    while (line[i] === "`") i++;
    runs.push({ start, end: i });
  }
  const closes = new Map<number, number>();
  const later = new Map<number, number>();
  for (let k = runs.length - 1; k >= 0; k--) {
    const length = runs[k].end - runs[k].start;
    const close = later.get(length);
    if (close !== undefined) closes.set(runs[k].start, close);
    later.set(length, runs[k].end);
  }
  return closes;
}

/**
 * The markup spans of one line body, in order, and whether an HTML comment is still open at
 * its end. One pass; each search runs forward from where the last one ended.
 */
export function markdownMarkup(body: string, inComment: boolean): { spans: Span[]; inComment: boolean } {
  const spans: Span[] = [];
  const keep = (start: number, end: number) => spans.push({ start, end });
  if (inComment) {
    const close = body.indexOf("-->");
    if (close < 0) return { spans: [{ start: 0, end: body.length }], inComment: true };
    keep(0, close + 3);
  }
  if (REFERENCE_DEFINITION.test(body)) return { spans: [{ start: 0, end: body.length }], inComment: false };
  const closes = backquoteCloses(body);
  // Past the last of each closing character no search can succeed: known without scanning.
  const lastOf = { ">": body.lastIndexOf(">"), ")": body.lastIndexOf(")"), "]": body.lastIndexOf("]") };
  const find = (c: keyof typeof lastOf, from: number) => (from <= lastOf[c] ? body.indexOf(c, from) : -1);
  const brackets: number[] = [];
  let i = spans.length ? spans[0].end : 0;
  while (i < body.length) {
    const c = body[i];
    if (c === "`") {
      const close = closes.get(i);
      if (close !== undefined) {
        keep(i, close);
        i = close;
      } else {
        while (body[i] === "`") i++;
      }
    } else if (body.startsWith("<!--", i)) {
      const close = body.indexOf("-->", i + 4);
      if (close < 0) {
        keep(i, body.length);
        return { spans, inComment: true };
      }
      keep(i, close + 3);
      i = close + 3;
    } else if (c === "<" && /[A-Za-z/]/.test(body[i + 1] ?? "") && find(">", i) > 0) {
      const close = find(">", i);
      keep(i, close + 1);
      i = close + 1;
    } else if (c === "[") {
      brackets.push(i > 0 && body[i - 1] === "!" ? i - 1 : i);
      i++;
    } else if (c === "]" && brackets.length) {
      const open = brackets.pop()!;
      const next = body[i + 1];
      const close = next === "(" ? find(")", i + 2) : next === "[" ? find("]", i + 2) : -1;
      if (close >= 0) {
        // The text of a link or image is translated; its brackets and its target are not.
        keep(open, body[open] === "!" ? open + 2 : open + 1);
        keep(i, close + 1);
        i = close + 1;
      } else i++;
    } else {
      DATA_URI_AT.lastIndex = i;
      const uri = c === "d" ? DATA_URI_AT.exec(body) : null;
      if (uri) {
        keep(i, i + uri[0].length);
        i += uri[0].length;
      } else i++;
    }
  }
  return { spans: spans.sort((a, b) => a.start - b.start), inComment: false };
}

/** The text pieces of a body between its markup, and the markup between them (adjacent spans joined). */
function splitAtMarkup(body: string, spans: readonly Span[]): { pieces: string[]; markup: string[] } {
  const pieces: string[] = [];
  const markup: string[] = [];
  let at = 0;
  for (const span of spans) {
    if (span.start === at && markup.length > 0) {
      markup[markup.length - 1] += body.slice(span.start, span.end);
    } else {
      pieces.push(body.slice(at, span.start));
      markup.push(body.slice(span.start, span.end));
    }
    at = span.end;
  }
  pieces.push(body.slice(at));
  return { pieces, markup };
}

/** What a line keeps in front of its text: quote markers, a list marker, a heading's number signs. */
export function markdownPrefix(line: string): { prefix: string; body: string } {
  const quote = line.match(QUOTE_PREFIX)?.[0] ?? "";
  const list = splitListPrefix(line.slice(quote.length));
  const heading = list.body.match(HEADING_PREFIX)?.[0] ?? "";
  return { prefix: quote + list.prefix + heading, body: list.body.slice(heading.length) };
}

/** A line that underlines a heading or is a rule: it ends the paragraph above it. */
const UNDERLINE_OR_RULE = /^ {0,3}(?:=+|-+|(?:\*[ \t]*){3,}|(?:_[ \t]*){3,})[ \t]*$/;
/** A line ending in two spaces or a backslash ends with a line break a reader shows. */
const HARD_BREAK = /(?: {2,}|\\)$/;
/** What may not begin a wrapped line: it would start a list, a quote, a heading or other markup. */
const BLOCK_START = /^(?:[-+*>#=|<~`[]|\d{1,9}[.)](?:\s|$))/;

interface SourceLine {
  index: number;
  prefix: string;
  body: string;
  inComment: boolean;
}

/** Lines read as one text: a paragraph, or a line that stands alone. */
interface MarkdownUnit {
  lines: SourceLine[];
  /** The text between the markers and the trailing white space: one line's, or the lines' joined. */
  body: string;
  tail: string;
  pieces: string[];
  markup: string[];
}

/** Where each line starts a new unit, joins the one above, or stands alone. */
function groupLines(lines: readonly string[]): SourceLine[][] {
  const groups: SourceLine[][] = [];
  let open: { lines: SourceLine[]; quote: string } | undefined;
  let fenced = false;
  let inComment = false;
  lines.forEach((line, index) => {
    if (!inComment && FENCE.test(line)) {
      fenced = !fenced;
      open = undefined;
      return;
    }
    if (fenced || line.trim() === "") {
      open = undefined;
      return;
    }
    const { prefix, body } = markdownPrefix(line);
    const quote = line.match(QUOTE_PREFIX)?.[0] ?? "";
    const list = splitListPrefix(line.slice(quote.length));
    const marker = list.prefix.trim() !== "";
    const depth = quote.replace(/[^>]/g, "");
    const startsInComment = inComment;
    inComment = markdownMarkup(body, inComment).inComment;
    const source = { index, prefix, body, inComment: startsInComment };
    // Lines that keep their own line: comments, HTML, tables, headings, rules, references.
    const alone =
      startsInComment ||
      inComment ||
      body.startsWith("<") ||
      body.includes("|") ||
      REFERENCE_DEFINITION.test(body) ||
      HEADING_PREFIX.test(list.body) ||
      UNDERLINE_OR_RULE.test(line.slice(quote.length));
    if (open && !alone && !marker && open.quote === depth) {
      open.lines.push(source);
    } else {
      open = { lines: [source], quote: depth };
      groups.push(open.lines);
      // An indented line that starts a block is code: it stays a line of its own.
      if (!marker && /^(?: {4}| {0,3}\t)/.test(line.slice(quote.length))) open = undefined;
    }
    if (alone || HARD_BREAK.test(body)) open = undefined;
  });
  return groups;
}

/** A backslash that ends a line is a line break: markup, kept behind the text. */
const BREAKING_BACKSLASH = /(?:^|[^\\])(?:\\\\)*\\$/;

function unitOf(lines: SourceLine[]): MarkdownUnit {
  const last = lines[lines.length - 1].body;
  const trimmed = last.trimEnd();
  const end = BREAKING_BACKSLASH.test(trimmed) ? trimmed.length - 1 : trimmed.length;
  // One line keeps its white space in the text, as it always did; joined lines lose theirs.
  const cut = lines.length === 1 && end === trimmed.length ? last.length : end;
  const tail = last.slice(cut);
  const bodies = lines.map((l, k) => (k === lines.length - 1 ? last.slice(0, cut) : l.body));
  const body = lines.length === 1 ? bodies[0] : bodies.map((b, k) => (k === 0 ? b : b.trimStart()).trimEnd()).join(" ");
  const markup = markdownMarkup(body, lines[0].inComment);
  return { lines, body, tail, ...splitAtMarkup(body, markup.spans) };
}

/**
 * `text` over lines no longer than `width` (the first behind `first`, the others behind
 * `rest`; lengths in UTF-16 units), broken at spaces outside the markup, never before a character that would start a
 * block or after a backslash that would make a line break.
 */
function wrap(text: string, markup: readonly Span[], width: number, first: string, rest: string): string[] {
  const breaks: number[] = [];
  let span = 0;
  for (let i = text.indexOf(" "); i >= 0; i = text.indexOf(" ", i + 1)) {
    while (span < markup.length && markup[span].end <= i) span++;
    if (span < markup.length && markup[span].start <= i) continue;
    if (i > 0 && text[i - 1] !== " " && text[i - 1] !== "\\" && !BLOCK_START.test(text.slice(i + 1, i + 12))) breaks.push(i);
  }
  const lines: string[] = [];
  let start = 0;
  let k = 0;
  for (;;) {
    const room = width - (lines.length ? rest : first).length;
    if (text.length - start <= room) break;
    while (k < breaks.length && breaks[k] <= start) k++;
    let pick = k;
    while (pick < breaks.length && breaks[pick] - start <= room) pick++;
    // The last break that fits, or when none does the first one after.
    const at = pick > k ? breaks[pick - 1] : breaks[k];
    if (at === undefined) break;
    lines.push(text.slice(start, at).trimEnd());
    start = at + 1;
    while (text[start] === " ") start++;
    k = pick;
  }
  lines.push(text.slice(start));
  return lines.map((line, n) => (n === 0 ? first : rest) + line);
}

export async function translateMarkdown(text: string, options: FormatOptions): Promise<string> {
  const { text: body, bom } = splitBom(text);
  const eol = detectEol(body);
  const lines = body.split(/\r?\n/);
  const units = groupLines(lines).map(unitOf);
  const translations = await translateBoundedParagraphs(
    units.map((unit) => unit.pieces),
    options,
  );
  const out: (string | undefined)[] = [...lines];
  units.forEach((unit, k) => {
    const pieces = translations[k];
    if (pieces.every((piece, j) => piece === unit.pieces[j])) return;
    const [head, ...rest] = unit.lines;
    if (rest.length === 0) {
      out[head.index] = head.prefix + pieces.map((piece, j) => piece + (unit.markup[j] ?? "")).join("") + unit.tail;
      return;
    }
    // The translation with its markup back in place, and where that markup stands.
    let written = "";
    const spans: Span[] = [];
    pieces.forEach((piece, j) => {
      written += j === 0 ? piece.trimStart() : piece;
      const kept = unit.markup[j] ?? "";
      if (kept) spans.push({ start: written.length, end: written.length + kept.length });
      written += kept;
    });
    const width = unit.lines.reduce((widest, l) => Math.max(widest, lines[l.index].trimEnd().length), 0);
    out[head.index] = wrap(written.trimEnd(), spans, width, head.prefix, rest[0].prefix).join("\n") + unit.tail;
    for (const line of rest) out[line.index] = undefined;
  });
  return (bom ? "\uFEFF" : "") + out.filter((line) => line !== undefined).join("\n").replace(/\n/g, eol);
}
