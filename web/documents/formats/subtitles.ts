// SubRip and WebVTT: the text of each speaker's turn in a cue is joined into one line, stripped
// of inner markup and ruby readings, and translated; speaker dashes and voices, numbers,
// timings, settings, headers and blocks that are not cues stay as written.
import { type FormatOptions, translateSegments } from "./segments";
import { detectEol, splitBom } from "./text";

export type SubtitleBlock = { kind: "pass"; lines: string[] } | { kind: "cue"; cue: SubtitleCue };

export interface SubtitleCue {
  identifier?: string;
  timing: string;
  lines: string[];
}

export interface SubtitleDocument {
  bom: boolean;
  eol: string;
  blocks: SubtitleBlock[];
}

const isBlank = (line: string): boolean => line.trim() === "";

export function parseSubtitles(text: string): SubtitleDocument {
  const { text: body, bom } = splitBom(text);
  const eol = detectEol(body);
  const lines = body.split(/\r?\n/);
  const blocks: SubtitleBlock[] = [];
  let i = 0;
  while (i < lines.length) {
    const blank = isBlank(lines[i]);
    let j = i;
    while (j < lines.length && isBlank(lines[j]) === blank) j++;
    const run = lines.slice(i, j);
    i = j;
    const timingAt = blank ? -1 : run.findIndex((l) => l.includes("-->"));
    if (timingAt === 0 || timingAt === 1) {
      blocks.push({
        kind: "cue",
        cue: {
          identifier: timingAt === 1 ? run[0] : undefined,
          timing: run[timingAt],
          lines: run.slice(timingAt + 1),
        },
      });
    } else {
      blocks.push({ kind: "pass", lines: run });
    }
  }
  return { bom, eol, blocks };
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
 * Tags that wrap the whole text (kept around the translation) and the text without any tag or
 * ruby reading. A start tag at the front is kept when the trail closes it or nothing after it
 * does (an open tag runs to the end of the cue, as a WebVTT voice does); closing tags at the
 * end are kept for the start tags kept.
 */
export function splitInlineTags(text: string): { lead: string; core: string; trail: string } {
  const tokens = tokenizeCueText(text);
  let leadEnd = 0;
  while (leadEnd < tokens.length && tokens[leadEnd].tag) leadEnd++;
  let trailStart = tokens.length;
  while (trailStart > leadEnd && isClosing(tokens[trailStart - 1])) trailStart--;
  const trail = tokens.slice(trailStart);
  const trailNames = new Set(trail.map((t) => tagName(t.text)));
  const closedLater = new Set(tokens.slice(leadEnd).filter(isClosing).map((t) => tagName(t.text)));
  const lead = tokens.slice(0, leadEnd).filter((t) => {
    const name = tagName(t.text);
    return !isClosing(t) && (trailNames.has(name) || !closedLater.has(name));
  });
  const leadNames = new Set(lead.map((t) => tagName(t.text)));
  let core = "";
  let inReading = false;
  for (const token of tokens.slice(leadEnd, trailStart)) {
    if (token.tag) {
      const name = tagName(token.text);
      if (name === "rt") inReading = !isClosing(token);
      else if (name === "ruby" && isClosing(token)) inReading = false;
    } else if (!inReading) core += token.text;
  }
  return {
    lead: lead.map((t) => t.text).join(""),
    core,
    trail: trail.filter((t) => leadNames.has(tagName(t.text))).map((t) => t.text).join(""),
  };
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

interface TurnText {
  lines: string[];
  /** Tags and speaker dash kept in front of the translation. */
  lead: string;
  core: string;
  trail: string;
}

function turnText(lines: string[]): TurnText {
  const { lead, core, trail } = splitInlineTags(joinCueLines(lines));
  const dash = speakerDash(core);
  return { lines, lead: lead + dash, core: core.slice(dash.length), trail };
}

export async function translateSubtitles(text: string, options: FormatOptions): Promise<string> {
  const doc = parseSubtitles(text);
  const cues = doc.blocks.flatMap((b) => (b.kind === "cue" ? [b.cue] : []));
  const turns = cues.map((cue) => cueTurns(cue.lines).map(turnText));
  const translations = await translateSegments(
    turns.flat().map((t) => t.core),
    options,
  );
  let next = 0;
  const newLines = new Map<SubtitleCue, string[]>();
  cues.forEach((cue, k) => {
    newLines.set(
      cue,
      turns[k].flatMap((turn) => {
        const translated = translations[next++];
        // A turn that comes back as it was keeps its lines, breaks and inner tags included.
        if (translated === turn.core || translated.trim() === "") return turn.lines;
        return (turn.lead + translated + turn.trail).split(/\r?\n/);
      }),
    );
  });
  const out: string[] = [];
  for (const block of doc.blocks) {
    if (block.kind === "pass") {
      out.push(...block.lines);
      continue;
    }
    if (block.cue.identifier !== undefined) out.push(block.cue.identifier);
    out.push(block.cue.timing, ...newLines.get(block.cue)!);
  }
  return (doc.bom ? "\uFEFF" : "") + out.join(doc.eol);
}
