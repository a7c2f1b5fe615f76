// Markdown, line by line like plain text, but what is markup rather than language stays as it
// is: code fences, HTML comments, inline code, link and image targets, HTML tags and inline
// data URIs. They are boundaries inside a line, so the sentence around them is sent whole and
// they come back where they stood.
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

interface MarkdownLine {
  index: number;
  prefix: string;
  pieces: string[];
  markup: string[];
}

export async function translateMarkdown(text: string, options: FormatOptions): Promise<string> {
  const { text: body, bom } = splitBom(text);
  const eol = detectEol(body);
  const lines = body.split(/\r?\n/);
  const sent: MarkdownLine[] = [];
  let fenced = false;
  let inComment = false;
  lines.forEach((line, index) => {
    if (!inComment && FENCE.test(line)) {
      fenced = !fenced;
      return;
    }
    if (fenced || line.trim() === "") return;
    const { prefix, body: lineBody } = markdownPrefix(line);
    const markup = markdownMarkup(lineBody, inComment);
    inComment = markup.inComment;
    sent.push({ index, prefix, ...splitAtMarkup(lineBody, markup.spans) });
  });
  const translations = await translateBoundedParagraphs(
    sent.map((line) => line.pieces),
    options,
  );
  const out = [...lines];
  sent.forEach((line, k) => {
    const pieces = translations[k];
    out[line.index] = line.prefix + pieces.map((piece, j) => piece + (line.markup[j] ?? "")).join("");
  });
  return (bom ? "\uFEFF" : "") + out.join("\n").replace(/\n/g, eol);
}
