// A document run's parts map, its job on the host, and its progress wording: everything of the
// Documents tab that is not the page itself.
import { type HostCall, jobClear, jobSave } from "../bridge/commands";
import { RateEstimator, etaWords } from "../ui/progress";
import { SameLanguageError, abortError } from "../pipeline/index";

export const JOB_SAVE_EVERY = 25;
/** The share of a document's parts between two saves when that is more than JOB_SAVE_EVERY. */
export const JOB_SAVE_SHARE = 0.05;

/** "<file name>|<file size in bytes>|<target FLORES code>" */
export const jobKey = (name: string, size: number, target: string): string => `${name}|${size}|${target}`;

/** The job commands of the host, answered or rejected by the bridge. */
export type JobInvoke = HostCall;

/** A stored job as a parts map, or undefined for anything else (nothing stored, not JSON, not pairs, empty). */
export function parseJobState(answer: unknown): Map<string, string> | undefined {
  if (typeof answer !== "string") return undefined;
  let value: unknown;
  try {
    value = JSON.parse(answer);
  } catch {
    return undefined;
  }
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const parts = new Map<string, string>();
  for (const pair of value) {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== "string" || typeof pair[1] !== "string") return undefined;
    parts.set(pair[0], pair[1]);
  }
  return parts;
}

/** The parts in the order they were first finished. */
export const jobStateJson = (parts: ReadonlyMap<string, string>): string => JSON.stringify([...parts]);

/** Fire-and-forget job commands: the view never waits for them and ignores their failures. */
export function saveJob(invoke: JobInvoke, key: string, parts: ReadonlyMap<string, string>): void {
  if (parts.size === 0) return;
  jobSave(invoke, key, jobStateJson(parts)).catch(() => undefined);
}

export function clearJob(invoke: JobInvoke, key: string): void {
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
  parts: Map<string, string>,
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
      parts.set(text, translation);
      out.push(translation);
    }
    return out;
  };
}

export interface ProgressView {
  percent: number;
  label: string;
  /** Time to save the job: done grew by JOB_SAVE_EVERY or JOB_SAVE_SHARE of the total, whichever is more, since the last save. */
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
    // A save writes every part finished so far, so saves at a fixed count would write a
    // document's parts a number of times that grows with its length; twenty at most keep it linear.
    const save = done - this.savedAt >= Math.max(JOB_SAVE_EVERY, Math.ceil(total * JOB_SAVE_SHARE));
    if (save) this.savedAt = done;
    const percent = total === 0 ? 0 : Math.round((done / total) * 100);
    if (total === 0) return { percent, label: "Reading the document…", save };
    const left = etaWords(this.rate.remainingMs(total - done));
    return { percent, label: `${done} of ${total} — ${percent}%${left ? ` · ${left} left` : ""}`, save };
  }
}
