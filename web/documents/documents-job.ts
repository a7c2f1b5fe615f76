// A document run's parts map, its job on the host, and its progress wording: everything of the
// Documents tab that is not the page itself.
import { type HostCall, jobAppend, jobClear, jobSave } from "../bridge/commands";
import { RateEstimator, etaWords } from "../ui/progress";
import { SameLanguageError, abortError } from "../pipeline/index";

export const JOB_SAVE_EVERY = 25;

/** "<file name>|<file size in bytes>|<target FLORES code>" */
export const jobKey = (name: string, size: number, target: string): string => `${name}|${size}|${target}`;

/** The job commands of the host, answered or rejected by the bridge. */
export type JobInvoke = HostCall;

type Pair = [string, string];

const isPair = (pair: unknown): pair is Pair =>
  Array.isArray(pair) && pair.length === 2 && typeof pair[0] === "string" && typeof pair[1] === "string";

/**
 * A stored job as a parts map, or undefined for anything else (nothing stored, not JSON, not
 * pairs, empty). A job is a list of pairs, then one line for each save that added to it; a line
 * a crash cut short is left out, its parts translated again.
 */
export function parseJobState(answer: unknown): Map<string, string> | undefined {
  if (typeof answer !== "string") return undefined;
  const parts = new Map<string, string>();
  for (const line of answer.split("\n")) {
    if (line === "") continue;
    let value: unknown;
    try {
      value = JSON.parse(line);
    } catch {
      continue;
    }
    if (!Array.isArray(value) || !value.every(isPair)) return undefined;
    for (const [source, translation] of value) parts.set(source, translation);
  }
  return parts.size > 0 ? parts : undefined;
}

/** The parts in the order they were first finished. */
export const jobStateJson = (parts: ReadonlyMap<string, string>): string => JSON.stringify([...parts]);

/**
 * A run's parts map and what of it the host's job file holds. The first save of a map writes it
 * whole, over whatever the key held before; every later one adds only the parts finished since,
 * so a book's saves cost what its new parts cost and write each part once.
 */
export class JobParts {
  private unsaved: Pair[] = [];

  private constructor(
    readonly map: Map<string, string>,
    private stored: boolean,
  ) {}

  static fresh(): JobParts {
    return new JobParts(new Map(), false);
  }

  /** The parts of a job file, which holds them already. */
  static stored(map: Map<string, string>): JobParts {
    return new JobParts(map, true);
  }

  get size(): number {
    return this.map.size;
  }

  get(text: string): string | undefined {
    return this.map.get(text);
  }

  add(text: string, translation: string): void {
    this.map.set(text, translation);
    this.unsaved.push([text, translation]);
  }

  /** The command that brings the job file up to this map, or none when it is. */
  takeSave(): { command: "job_save" | "job_append"; json: string } | undefined {
    if (this.map.size === 0) return undefined;
    if (!this.stored) {
      this.stored = true;
      this.unsaved = [];
      return { command: "job_save", json: jobStateJson(this.map) };
    }
    if (this.unsaved.length === 0) return undefined;
    const json = JSON.stringify(this.unsaved);
    this.unsaved = [];
    return { command: "job_append", json };
  }

  /** The job file is gone: the next save writes the map whole again. */
  cleared(): void {
    this.stored = false;
    this.unsaved = [];
  }
}

/** Fire-and-forget job commands: the view never waits for them and ignores their failures. */
export function saveJob(invoke: JobInvoke, key: string, parts: JobParts): void {
  const save = parts.takeSave();
  if (!save) return;
  (save.command === "job_save" ? jobSave : jobAppend)(invoke, key, save.json).catch(() => undefined);
}

export function clearJob(invoke: JobInvoke, key: string, parts: JobParts): void {
  parts.cleared();
  jobClear(invoke, key).catch(() => undefined);
}

export const partsWord = (n: number): string => (n === 1 ? "part" : "parts");

export const earlierSessionStatus = (n: number): string =>
  `${n} finished ${partsWord(n)} from an earlier session — Resume picks up from there.`;

export const stoppedStatus = (n: number): string =>
  `Stopped — ${n} finished ${n === 1 ? "part is" : "parts are"} kept. Resume picks up from there.`;

export interface StopHandle {
  readonly signal: { readonly aborted: boolean };
}

/**
 * The translate function handed to a format translator: finished parts come from the map at
 * once; every other text checks the stop, is translated, and joins the map before the next
 * starts. A text already in the target language is kept as it is rather than failing the run.
 */
export function partsTranslator(
  parts: JobParts,
  stop: StopHandle,
  translateOne: (text: string) => Promise<string>,
): (texts: string[]) => Promise<string[]> {
  return async (texts) => {
    const out: string[] = [];
    for (const text of texts) {
      const known = parts.get(text);
      if (known !== undefined) {
        out.push(known);
        continue;
      }
      if (stop.signal.aborted) throw abortError();
      let translation: string;
      try {
        translation = await translateOne(text);
      } catch (error) {
        if (!(error instanceof SameLanguageError)) throw error;
        translation = text;
      }
      parts.add(text, translation);
      out.push(translation);
    }
    return out;
  };
}

export interface ProgressView {
  percent: number;
  label: string;
  /** Time to save the job: done grew by JOB_SAVE_EVERY since the last save. */
  save: boolean;
}

/** Turns the translators' (done, total) calls into the bar, the label and the save cadence. */
export class DocumentProgress {
  private readonly rate = new RateEstimator();
  private lastDone = -1;
  private lastAt = 0;
  private savedAt = 0;

  constructor(private readonly now: () => number) {}

  update(done: number, total: number): ProgressView {
    const at = this.now();
    if (this.lastDone >= 0 && done > this.lastDone) {
      const per = (at - this.lastAt) / (done - this.lastDone);
      for (let i = this.lastDone; i < done; i++) this.rate.add(per);
    }
    this.lastDone = done;
    this.lastAt = at;
    const save = done - this.savedAt >= JOB_SAVE_EVERY;
    if (save) this.savedAt = done;
    const percent = total === 0 ? 0 : Math.round((done / total) * 100);
    if (total === 0) return { percent, label: "Reading the document…", save };
    const left = etaWords(this.rate.remainingMs(total - done));
    return { percent, label: `${done} of ${total} — ${percent}%${left ? ` · ${left} left` : ""}`, save };
  }
}
