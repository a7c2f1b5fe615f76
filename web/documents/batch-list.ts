// The Batch tab's list of rows without the page: what the user does to it, its run in list
// order into one output folder, and what the tab shows for it. The tab hands in the work
// that reads files and reaches the host, and draws what `picture` gives after every change.

import { abortError, isAbortError, type GlossaryEntry, type SignalLike } from "../pipeline/index";
import { errorMessage } from "../ui/errors";
import { RunProgress, type RunSnapshot } from "../ui/progress";
import {
  FIRST_BASE,
  RunNames,
  batchFolderName,
  batchHeadline,
  batchSummary,
  failureNote,
  folderBase,
  lastComponent,
  moveRow,
  queueFiles,
  queueMessage,
  removeRow,
  runButtonLabel,
  stateText,
  stoppedNote,
  type BatchOutput,
  type BatchRow,
} from "./batch-queue";
import { DOCUMENT_FORMATS } from "./formats/registry";

const FIRST_NAME = "Add files — or drop them here";
const FIRST_HINT = `Documents (${DOCUMENT_FORMATS.map((f) => "." + f).join(" ")}) and pictures, as many as you like; each becomes a row, translated in order on this machine`;
const MORE_HINT = "Drop more any time — new files join the end of the row.";
/** The status of a working row is drawn at least this often, so its clock moves. */
const TICK_MS = 1000;

/** A file as the list reads it: a name, and its path inside a folder the user added. */
export interface BatchFile {
  name: string;
  webkitRelativePath?: string;
}

/** What one row's translation gets from its run. */
export interface RowContext {
  target: string;
  tier: string;
  glossary: readonly GlossaryEntry[];
  signal: SignalLike;
  progress: RunProgress;
}

/** The work of a run, done by the tab. */
export interface BatchWork<F extends BatchFile> {
  /** The target language and the quality tier the next run takes. */
  target(): string;
  tier(): string;
  /** Creates the output folder; answers its path. */
  openFolder(folder: string): Promise<unknown>;
  glossary(target: string): Promise<readonly GlossaryEntry[]>;
  translate(row: BatchRow<F>, context: RowContext): Promise<BatchOutput>;
  /** Writes one output into the folder; answers the written file's path. */
  write(folder: string, output: BatchOutput): Promise<unknown>;
  /** Runs `work` every `ms`; the returned function ends it. */
  every(ms: number, work: () => void): () => void;
}

export type RowAction = "up" | "down" | "retry" | "edit" | "open" | "remove";

export interface RowButton {
  action: RowAction;
  label: string;
  text: string;
  disabled: boolean;
}

export interface RowPicture<F extends BatchFile> {
  row: BatchRow<F>;
  className: string;
  position: number;
  name: string;
  kind: string;
  state: string;
  buttons: RowButton[];
  /** The working row's progress. */
  progress?: { snapshot: RunSnapshot; unit: string; planningLabel: string };
}

/** What the tab shows of its list. */
export interface BatchPicture<F extends BatchFile> {
  rows: RowPicture<F>[];
  runDisabled: boolean;
  /** The run button's label; absent during a run, whose button keeps the one it had. */
  runLabel?: string;
  stopHidden: boolean;
  openHidden: boolean;
  clearHidden: boolean;
  headline: string;
  hint: string;
  error: string;
  status: string;
}

function rowButtons(rows: readonly BatchRow[], index: number): RowButton[] {
  const row = rows[index];
  const file = row.file.name;
  const buttons: RowButton[] = [];
  const add = (action: RowAction, label: string, text: string, disabled = false) => buttons.push({ action, label, text, disabled });
  if (row.state === "waiting") {
    add("up", `Move ${file} up`, "↑", rows[index - 1]?.state !== "waiting");
    add("down", `Move ${file} down`, "↓", rows[index + 1]?.state !== "waiting");
  }
  if (row.state === "failed") add("retry", `Retry ${file}`, "Retry");
  if (row.state === "done" && row.output?.text !== undefined) add("edit", `Edit the translation of ${file}`, "Edit");
  if (row.state === "done" && row.folder) add("open", `Open the folder holding ${file}`, "Open the folder");
  if (row.state !== "working") add("remove", `Remove ${file}`, "Remove");
  return buttons;
}

export class BatchList<F extends BatchFile> {
  private rowList: BatchRow<F>[] = [];
  private base = FIRST_BASE;
  private latest: { folder: string; path: string } | undefined;
  private stop: { aborted: boolean } | undefined;
  /** A run is waiting for its output folder: it takes the rows added meanwhile, so no second one starts. */
  private starting = false;
  private live: { rowId: string; snapshot: RunSnapshot; unit: string } | undefined;
  private error = "";
  private status = "";

  constructor(
    private readonly work: BatchWork<F>,
    /** Called after every change, to draw the list's picture. */
    private readonly changed: () => void,
  ) {}

  get rows(): readonly BatchRow<F>[] {
    return this.rowList;
  }

  /** The output folder of the latest run. */
  get latestFolder(): string | undefined {
    return this.latest?.folder;
  }

  /** New files join the end of the list; a run starts unless one is going, and ends the promise. */
  add(files: readonly F[], fromFolder: boolean): Promise<void> {
    this.error = "";
    const queued = queueFiles(files);
    if (fromFolder && files.length) this.base = folderBase(this.base, files[0].webkitRelativePath);
    this.rowList = [...this.rowList, ...queued.rows];
    this.changed();
    // A run clears the error line as it starts; the word on these files must outlive that.
    const started = queued.rows.length && !this.stop ? this.run() : Promise.resolve();
    this.error = queueMessage(files.length, queued);
    this.changed();
    return started;
  }

  move(id: string, delta: -1 | 1): void {
    this.rowList = moveRow(this.rowList, id, delta);
    this.changed();
  }

  remove(id: string): void {
    this.rowList = removeRow(this.rowList, id);
    this.changed();
  }

  retry(id: string): void {
    const row = this.rowList.find((r) => r.id === id);
    if (row?.state !== "failed") return;
    row.state = "waiting";
    row.note = undefined;
    this.changed();
  }

  clearDone(): void {
    this.rowList = this.rowList.filter((row) => row.state !== "done");
    this.changed();
  }

  /** A done row's text result was corrected and written. */
  corrected(row: BatchRow<F>, output: BatchOutput): void {
    row.note = `${output.name} — edited`;
    this.changed();
  }

  showError(text: string): void {
    this.error = text;
    this.changed();
  }

  stopRun(): void {
    if (this.stop) this.stop.aborted = true;
  }

  /** Translates the waiting rows in list order, rows added meanwhile too, until none waits or Stop. */
  async run(): Promise<void> {
    if (this.stop || this.starting || !this.rowList.some((row) => row.state === "waiting")) return;
    this.error = "";
    const target = this.work.target();
    const tier = this.work.tier();
    const folder = batchFolderName(this.base, target);
    let path: string;
    this.starting = true;
    try {
      path = String(await this.work.openFolder(folder));
    } catch (failure) {
      this.showError(`Could not create the output folder: ${errorMessage(failure)}`);
      return;
    } finally {
      this.starting = false;
    }
    this.latest = { folder, path };
    const stop = { aborted: false };
    this.stop = stop;
    this.changed();
    const names = new RunNames();
    try {
      const glossary = await this.work.glossary(target);
      for (;;) {
        if (stop.aborted) break;
        const row = this.rowList.find((r) => r.state === "waiting");
        if (!row) break;
        if (!(await this.runRow(row, names, folder, { target, tier, glossary, signal: stop }))) break;
      }
      if (stop.aborted) {
        for (const row of this.rowList) {
          if (row.state !== "working") continue;
          row.state = "waiting";
          row.note = stoppedNote(row.parts);
        }
        this.status = `Stopped — ${batchSummary(this.rowList)}. Finished files are in ${path}.`;
      } else {
        this.status = `${batchSummary(this.rowList)} → ${path}`;
      }
    } catch (failure) {
      this.error = `The run failed: ${errorMessage(failure)}`;
    } finally {
      this.stop = undefined;
      this.changed();
    }
  }

  /** One row of a run; false where the run stopped on it. */
  private async runRow(row: BatchRow<F>, names: RunNames, folder: string, run: Omit<RowContext, "progress">): Promise<boolean> {
    row.state = "working";
    row.note = undefined;
    row.parts = undefined;
    const progress = new RunProgress();
    const unit = row.kind === "picture" ? "line" : "part";
    const show = () => {
      this.live = { rowId: row.id, snapshot: progress.snapshot(), unit };
      this.changed();
    };
    const unsubscribe = progress.subscribe(show);
    const endTicks = this.work.every(TICK_MS, show);
    progress.start(0);
    try {
      const output = await this.work.translate(row, { ...run, progress });
      if (run.signal.aborted) throw abortError();
      output.name = names.claim(output.name);
      const written = String(await this.work.write(folder, output));
      if (run.signal.aborted) throw abortError();
      row.output = output;
      row.note = lastComponent(written);
      row.folder = folder;
      row.state = "done";
      progress.finish("done");
      return true;
    } catch (failure) {
      if (run.signal.aborted || isAbortError(failure)) {
        progress.finish("stopped");
        return false;
      }
      row.state = "failed";
      row.note = failureNote(errorMessage(failure));
      progress.finish("failed");
      return true;
    } finally {
      endTicks();
      unsubscribe();
      this.live = undefined;
      this.changed();
    }
  }

  picture(): BatchPicture<F> {
    const rows = this.rowList;
    const some = (state: BatchRow["state"]) => rows.some((row) => row.state === state);
    const running = this.stop !== undefined;
    return {
      rows: rows.map((row, index) => {
        const live = row.state === "working" && this.live?.rowId === row.id ? this.live : undefined;
        return {
          row,
          className: `batch-row is-${row.state}`,
          position: index + 1,
          name: row.file.name,
          kind: row.kind === "picture" ? "Picture" : row.kind.toUpperCase(),
          state: stateText(row),
          buttons: rowButtons(rows, index),
          progress: live && {
            snapshot: live.snapshot,
            unit: live.unit,
            planningLabel: row.kind === "picture" ? "Reading the picture" : "Reading the document",
          },
        };
      }),
      runDisabled: running || !some("waiting"),
      runLabel: running ? undefined : runButtonLabel(rows),
      stopHidden: !running,
      openHidden: running || !(this.latest && some("done")),
      clearHidden: !some("done"),
      headline: rows.length ? batchHeadline(rows) : FIRST_NAME,
      hint: rows.length ? MORE_HINT : FIRST_HINT,
      error: this.error,
      status: this.status,
    };
  }
}
