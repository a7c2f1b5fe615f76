// SubRip and WebVTT: the text of each speaker's turn in a cue is joined into one line and
// translated with its inner markup as boundaries the translation keeps in place; ruby readings
// stay as they are. Speaker dashes and voices, numbers, timings, settings, headers, blocks that
// are not cues and each line's own line end stay as written.
import { decodeHTMLStrict } from "entities";

import { translateBoundedParagraphs } from "./boundaries";
import type { FormatOptions } from "./segments";
import { splitBom, splitLines } from "./text";

/** Lines with the line end after each, as read. */
export type SubtitleBlock = { kind: "pass"; lines: string[]; ends: string[] } | { kind: "cue"; cue: SubtitleCue };

export interface SubtitleCue {
  identifier?: string;
  timing: string;
  lines: string[];
  /** The line ends after the identifier (when there is one), the timing and each text line. */
  ends: string[];
}

export interface SubtitleDocument {
  bom: boolean;
  /** The first line end of the file, for lines a translation adds. */
  eol: string;
  blocks: SubtitleBlock[];
}

export class NoCuesError extends Error {
  override name = "NoCuesError";
  constructor(format: string) {
    const timing = format === "vtt" ? "00:00:01.000 --> 00:00:02.000" : "00:00:01,000 --> 00:00:02,000";
    super(`This ${format.toUpperCase()} file holds no cue: no timing line such as "${timing}" was found. Check that it is a subtitle file.`);
  }
}

const isBlank = (line: string): boolean => line.trim() === "";

/** Cues and the blocks between them; a lone CR ends a line as CRLF and LF do. */
export function parseSubtitles(text: string): SubtitleDocument {
  const { text: body, bom } = splitBom(text);
  const { lines, ends } = splitLines(body, true);
  const blocks: SubtitleBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const blank = isBlank(lines[i]);
    let j = i;
    while (j < lines.length && isBlank(lines[j]) === blank) j++;
    const run = lines.slice(i, j);
    const runEnds = ends.slice(i, j);
    i = j;
    const timingAt = blank ? -1 : run.findIndex((l) => l.includes("-->"));
    if (timingAt === 0 || timingAt === 1) {
      blocks.push({
        kind: "cue",
        cue: {
          identifier: timingAt === 1 ? run[0] : undefined,
          timing: run[timingAt],
          lines: run.slice(timingAt + 1),
          ends: runEnds,
        },
      });
    } else {
      blocks.push({ kind: "pass", lines: run, ends: runEnds });
    }
  }
  return { bom, eol: ends.find((e) => e !== "") ?? "\n", blocks };
}

const NO_SPACE = /[\u3040-\u30FF\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF\u0E00-\u0E7F\u0E80-\u0EFF\u1780-\u17FF\u1000-\u109F]/;

/**
 * One line from a cue's lines: hyphenated breaks rejoin, scripts without spaces join directly.
 * Built from parts, so a cue of many lines costs no more than its length.
 */
export function joinCueLines(lines: readonly string[]): string {
  const parts: string[] = [];
  for (const raw of lines) {
    const line = raw.trim();
    const last = parts[parts.length - 1];
    const tail = last?.[last.length - 1];
    if (tail === undefined) {
      parts.push(line);
    } else if (tail === "-" || tail === "\u00AD") {
      parts[parts.length - 1] = last.slice(0, -1);
      parts.push(line);
    } else if (line !== "" && NO_SPACE.test(tail) && NO_SPACE.test(line[0])) {
      parts.push(line);
    } else {
      parts.push(" " + line);
    }
    // Empty parts go, so the last part always ends with the text's last character.
    while (parts.length > 0 && parts[parts.length - 1] === "") parts.pop();
  }
  return parts.join("");
}

interface CueToken {
  tag: boolean;
  text: string;
}

/**
 * The tags ("<", no "<" or ">", ">") and the text between them, in one pass: a "<" that no ">"
 * closes before the next "<" is text.
 */
export function tokenizeCueText(text: string): CueToken[] {
  const tokens: CueToken[] = [];
  let textStart = 0;
  let i = 0;
  while (i < text.length) {
    if (text[i] !== "<") {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < text.length && text[j] !== "<" && text[j] !== ">") j++;
    if (text[j] !== ">") {
      i = j;
      continue;
    }
    if (i > textStart) tokens.push({ tag: false, text: text.slice(textStart, i) });
    tokens.push({ tag: true, text: text.slice(i, j + 1) });
    i = textStart = j + 1;
  }
  if (textStart < text.length) tokens.push({ tag: false, text: text.slice(textStart) });
  return tokens;
}

const tagName = (tag: string): string => (tag.match(/^<\/?([A-Za-z]*)/)?.[1] ?? "").toLowerCase();
const isClosing = (token: CueToken) => token.tag && token.text.startsWith("</");

/**
 * A cue's text as the texts between its markup: `pieces` around `marks` (one fewer), a piece
 * "" where two marks meet or the text begins or ends with one. A ruby reading belongs to the
 * mark around it, so it is kept as it is and not read as part of the sentence.
 */
export interface MarkedText {
  pieces: string[];
  marks: string[];
}

export function splitInlineTags(text: string): MarkedText {
  const pieces = [""];
  const marks: string[] = [];
  let inMark = false;
  let inReading = false;
  const mark = (raw: string) => {
    if (inMark) marks[marks.length - 1] += raw;
    else marks.push(raw);
    inMark = true;
  };
  for (const token of tokenizeCueText(text)) {
    if (token.tag) {
      const name = tagName(token.text);
      if (name === "rt") inReading = !isClosing(token);
      else if (name === "ruby" && isClosing(token)) inReading = false;
      mark(token.text);
    } else if (inReading) {
      mark(token.text);
    } else {
      if (inMark) pieces.push("");
      inMark = false;
      pieces[pieces.length - 1] += token.text;
    }
  }
  if (inMark) pieces.push("");
  return { pieces, marks };
}

const DASHES = "-\u2010\u2013\u2014";

/** The speaker dash that opens a line of dialogue, with its spaces ("" when there is none). */
function speakerDash(text: string): string {
  if (!DASHES.includes(text[0] ?? "x") || (text[1] >= "0" && text[1] <= "9")) return "";
  let end = 1;
  while (text[end] === " " || text[end] === "\t") end++;
  return text.slice(0, end);
}

/** A line opens a speaker's turn when, after its tags, it starts with a dash or a voice. */
function opensTurn(line: string): boolean {
  const tokens = tokenizeCueText(line.trim());
  const first = tokens.findIndex((t) => !t.tag);
  if (tokens.slice(0, first < 0 ? tokens.length : first).some((t) => tagName(t.text) === "v" && !isClosing(t))) return true;
  return first >= 0 && speakerDash(tokens[first].text.trimStart()) !== "";
}

/** A cue's lines cut into speakers' turns, each its own lines. */
export function cueTurns(lines: readonly string[]): string[][] {
  const turns: string[][] = [];
  lines.forEach((line, k) => {
    if (k === 0 || opensTurn(line)) turns.push([line]);
    else turns[turns.length - 1].push(line);
  });
  return turns;
}

// The references a WebVTT cue is written with; other characters stand for themselves.
const VTT_ESCAPES: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\u00A0": "&nbsp;", "\u200E": "&lrm;", "\u200F": "&rlm;" };
const escapeVtt = (text: string): string => text.replace(/[&<>\u00A0\u200E\u200F]/g, (c) => VTT_ESCAPES[c]);

interface TurnText {
  lines: string[];
  /** The pieces as written, the pieces as sent (references decoded), and the marks between. */
  raw: string[];
  pieces: string[];
  marks: string[];
}

/** The turn's pieces, with a speaker dash at the start moved into the markup before it. */
function turnText(lines: string[], vtt: boolean): TurnText {
  const { pieces, marks } = splitInlineTags(joinCueLines(lines));
  const first = pieces.findIndex((p) => p !== "");
  const dash = first < 0 ? "" : speakerDash(pieces[first]);
  if (dash !== "") {
    pieces.splice(first, 1, "", pieces[first].slice(dash.length));
    marks.splice(first, 0, dash);
  }
  return { lines, raw: pieces, pieces: vtt ? pieces.map((p) => decodeHTMLStrict(p)) : pieces, marks };
}

export async function translateSubtitles(text: string, options: FormatOptions, format: "srt" | "vtt" = "srt"): Promise<string> {
  const doc = parseSubtitles(text);
  const cues = doc.blocks.flatMap((b) => (b.kind === "cue" ? [b.cue] : []));
  if (cues.length === 0) throw new NoCuesError(format);
  const vtt = format === "vtt";
  const turns = cues.map((cue) => cueTurns(cue.lines).map((lines) => turnText(lines, vtt)));
  const translations = await translateBoundedParagraphs(
    turns.flat().map((t) => t.pieces),
    options,
  );
  let next = 0;
  const newLines = new Map<SubtitleCue, string[]>();
  cues.forEach((cue, k) => {
    newLines.set(
      cue,
      turns[k].flatMap((turn) => {
        const translated = translations[next++];
        // A turn that comes back as it was keeps its lines, breaks included.
        const same = translated.every((p, j) => p === turn.pieces[j]);
        if (same || translated.join("").trim() === "") return turn.lines;
        const written = translated.map((p, j) => (p === turn.pieces[j] ? turn.raw[j] : vtt ? escapeVtt(p) : p));
        return written.map((p, j) => (j === 0 ? p : turn.marks[j - 1] + p)).join("").split(/\r?\n/);
      }),
    );
  });
  const out: string[] = [];
  for (const block of doc.blocks) {
    if (block.kind === "pass") {
      block.lines.forEach((line, j) => out.push(line, block.ends[j]));
      continue;
    }
    const { cue } = block;
    const head = cue.identifier === undefined ? [cue.timing] : [cue.identifier, cue.timing];
    head.forEach((line, j) => out.push(line, cue.ends[j]));
    const textEnds = cue.ends.slice(head.length);
    const lines = newLines.get(cue)!;
    // Lines keep the ends of the lines they replace; the last keeps the cue's last end.
    lines.forEach((line, j) => {
      const end = j === lines.length - 1 ? textEnds[textEnds.length - 1] : j < textEnds.length - 1 ? textEnds[j] : doc.eol;
      out.push(line, end ?? doc.eol);
    });
  }
  return (doc.bom ? "\uFEFF" : "") + out.join("");
}
