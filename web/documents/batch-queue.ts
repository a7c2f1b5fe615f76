// The Batch tab's queue: its rows and their order, how new files become rows, the output
// folder and file names of a run, and the words of the headline, summary and notes.
import { floresToBcp47, type StatusEvent } from "../pipeline/index";
import { DOCUMENT_FORMATS, type DocumentFormat, documentFormat } from "./formats/registry";
import { isUnopenablePicture, pictureFormat } from "./pictures";

export type BatchKind = DocumentFormat | "picture";
export type BatchState = "waiting" | "working" | "done" | "failed";

export interface BatchOutput {
  name: string;
  /** The result as text, for the correction dialog; written as `bytes` when those are there. */
  text?: string;
  bytes?: Uint8Array;
  /** `bytes` as base64, when the document worker made it. */
  base64?: string;
  /** Writes a corrected text result in the encoding the document came in. */
  encodeText?: (text: string) => Uint8Array;
}

export interface BatchRow<F extends { name: string } = { name: string }> {
  id: string;
  file: F;
  kind: BatchKind;
  state: BatchState;
  note?: string;
  output?: BatchOutput;
  parts?: { done: number; total: number };
  /** The output folder name its result was written to. */
  folder?: string;
}

export const FIRST_BASE = "Parlowen";

let rowCounter = 0;

/** "r", the time in base 36, then a per-page counter in base 36. */
export function newRowId(now: number = Date.now()): string {
  return `r${now.toString(36)}${(rowCounter++).toString(36)}`;
}

export interface QueuedFiles<F extends { name: string }> {
  rows: BatchRow<F>[];
  ignored: number;
  reasons: string[];
}

/** New files as waiting rows; anything else is counted as ignored, with a reason for unopenable pictures. */
export function queueFiles<F extends { name: string }>(files: readonly F[], now: () => number = Date.now): QueuedFiles<F> {
  const queued: QueuedFiles<F> = { rows: [], ignored: 0, reasons: [] };
  for (const file of files) {
    const format = documentFormat(file.name);
    if (format) queued.rows.push({ id: newRowId(now()), file, kind: format, state: "waiting" });
    else if (pictureFormat(file.name)) queued.rows.push({ id: newRowId(now()), file, kind: "picture", state: "waiting" });
    else {
      queued.ignored++;
      if (isUnopenablePicture(file.name)) {
        queued.reasons.push(`${file.name}: this picture format cannot be opened by the system recogniser — export it as JPG or PNG first.`);
      }
    }
  }
  return queued;
}

/** The error line after adding files: why some or all of them were not taken. */
export function queueMessage(fileCount: number, queued: QueuedFiles<{ name: string }>): string {
  const parts: string[] = [];
  if (queued.rows.length === 0 && fileCount > 0) {
    const extensions = DOCUMENT_FORMATS.map((f) => "." + f).join(", ");
    parts.push(`None of those ${fileCount} ${fileCount === 1 ? "file is" : "files are"} something this app translates. It takes ${extensions} and pictures.`);
  } else if (queued.ignored > 0) {
    parts.push(`${queued.ignored} other ${queued.ignored === 1 ? "file" : "files"} ignored — not a document or a picture.`);
  }
  parts.push(...queued.reasons.slice(0, 3));
  return parts.join(" ");
}

/** The folder base after files came from "Add a folder": the first folder's name, once. */
export function folderBase(current: string, relativePath: string | undefined): string {
  if (current !== FIRST_BASE || !relativePath) return current;
  const first = relativePath.split("/")[0];
  return first && first !== relativePath ? first : current;
}

export const batchFolderName = (base: string, target: string): string => `${base}.${floresToBcp47(target)}`;

/** Swaps a waiting row with its waiting neighbour; any other move leaves the list as it was. */
export function moveRow<R extends BatchRow<{ name: string }>>(rows: readonly R[], id: string, delta: -1 | 1): R[] {
  const at = rows.findIndex((row) => row.id === id);
  const to = at + delta;
  if (at < 0 || to < 0 || to >= rows.length || rows[at].state !== "waiting" || rows[to].state !== "waiting") return [...rows];
  const moved = [...rows];
  [moved[at], moved[to]] = [moved[to], moved[at]];
  return moved;
}

/** Removes a row unless it is the one being worked on. */
export const removeRow = <R extends BatchRow<{ name: string }>>(rows: readonly R[], id: string): R[] =>
  rows.filter((row) => row.id !== id || row.state === "working");

const count = (rows: readonly BatchRow[], ...states: BatchState[]) => rows.filter((row) => states.includes(row.state)).length;

export function batchHeadline(rows: readonly BatchRow[]): string {
  const parts = [`${count(rows, "done")} of ${rows.length} ready`];
  const working = rows.find((row) => row.state === "working");
  const waiting = count(rows, "waiting");
  if (working) parts.push(`working on ${working.file.name}`);
  else if (waiting > 0) parts.push(`${waiting} waiting`);
  const failed = count(rows, "failed");
  if (failed > 0) parts.push(`${failed} failed`);
  return parts.join(" · ");
}

export function batchSummary(rows: readonly BatchRow[]): string {
  let text = `${count(rows, "done")} translated`;
  const failed = count(rows, "failed");
  const left = count(rows, "waiting", "working");
  if (failed > 0) text += ` · ${failed} failed`;
  if (left > 0) text += ` · ${left} not started`;
  return text;
}

export function runButtonLabel(rows: readonly BatchRow[]): string {
  return count(rows, "done", "failed") > 0 && count(rows, "waiting") > 0 ? "Continue" : "Translate the rows";
}

export function stateText(row: BatchRow): string {
  if (row.note) return row.note;
  if (row.state === "waiting") return "Waiting its turn";
  return row.state === "working" ? "" : row.state;
}

export const FAILED_ROW_NOTE = "This file could not be translated. Retry, or remove the row.";

export const failureNote = (message: string): string => (message ? message.slice(0, 160) : FAILED_ROW_NOTE);

export const stoppedNote = (parts: { done: number; total: number } | undefined): string | undefined =>
  parts && parts.done > 0 ? `Stopped · ${parts.done} of ${parts.total} parts done — Continue starts this file over` : undefined;

/** The last component of a path the host answered, whichever separator it uses. */
export const lastComponent = (path: string): string => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

const MAX_NAME_BYTES = 200;
const RESERVED_DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/;
const KEPT_ASCII = /[A-Za-z0-9 ._()-]/;
const KEPT_BEYOND_ASCII = /[\p{Alphabetic}\p{Nd}\p{Nl}\p{No}]/u;

const utf8Bytes = (char: string): number => {
  const code = char.codePointAt(0) ?? 0;
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
};

/** The longest start of `text` of at most `bytes` bytes of UTF-8, never splitting a character. */
function cutToBytes(text: string, bytes: number): string {
  let used = 0;
  let cut = "";
  for (const char of text) {
    used += utf8Bytes(char);
    if (used > bytes) break;
    cut += char;
  }
  return cut;
}

/**
 * The name the host gives the file of an output `name` (its rules for a safe file name, which
 * this follows): other characters become "_", leading dots go, then the spaces at both ends, a
 * reserved device name gets a "_" in front, and the name is cut to 200 bytes of UTF-8.
 */
export function hostFileName(name: string): string {
  let replaced = "";
  for (const char of name) {
    const kept = char.length === 1 && char.charCodeAt(0) < 0x80 ? KEPT_ASCII.test(char) : KEPT_BEYOND_ASCII.test(char);
    replaced += kept ? char : "_";
  }
  const trimmed = replaced.replace(/^\.+/, "").replace(/^ +| +$/g, "");
  if (/^\.*$/.test(trimmed)) return "file";
  const dot = trimmed.indexOf(".");
  const stem = (dot < 0 ? trimmed : trimmed.slice(0, dot)).replace(/[A-Z]/g, (c) => c.toLowerCase());
  return cutToBytes(RESERVED_DEVICE_NAME.test(stem) ? `_${trimmed}` : trimmed, MAX_NAME_BYTES);
}

/**
 * A run's output names, so that two files of a run never share an output file: not two of one
 * name (README.txt from two subfolders), nor two that only the host's replacements make alike
 * (notes?.txt and notes*.txt). The later ones get " (2)", " (3)"… before the last extension of
 * the host's name, cut so that the number stays within the host's length.
 */
export class RunNames {
  private readonly used = new Set<string>();

  claim(name: string): string {
    // Compared without case: the folder may be on a file system that ignores it.
    const taken = (candidate: string) => this.used.has(hostFileName(candidate).toLowerCase());
    let unique = name;
    for (let k = 2; taken(unique); k++) unique = numbered(hostFileName(name), k);
    this.used.add(hostFileName(unique).toLowerCase());
    return unique;
  }
}

/** `name` (a host file name) with " (k)" before its last extension, within the host's length. */
function numbered(name: string, k: number): string {
  const dot = name.lastIndexOf(".");
  let stem = dot > 0 ? name.slice(0, dot) : name;
  let ext = dot > 0 ? name.slice(dot) : "";
  const mark = ` (${k})`;
  // One byte to spare for the "_" a reserved device name would get.
  const room = (tail: string) => MAX_NAME_BYTES - 1 - [...(mark + tail)].reduce((sum, char) => sum + utf8Bytes(char), 0);
  if (room(ext) < 1) {
    stem = name;
    ext = "";
  }
  return `${cutToBytes(stem, room(ext))}${mark}${ext}`;
}

/**
 * The row's progress events for a translator's (done, total): a plan when the total grew, then
 * done for every finished part and drafting for the one in hand.
 */
export function partEvents(done: number, total: number, seenTotal: number): StatusEvent[] {
  const events: StatusEvent[] = [];
  if (total > seenTotal) events.push({ kind: "plan", total, unique: total, corrections: 0 });
  for (let index = 0; index < done; index++) events.push({ kind: "stage", index, stage: "done" });
  if (done < total) events.push({ kind: "stage", index: done, stage: "drafting" });
  return events;
}
