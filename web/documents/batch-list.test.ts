// The Batch tab's list and its run, with translations and the host's folder that answer only
// when the test lets them.
import { describe, expect, it } from "vitest";
import { BatchList, type BatchWork, type RowContext } from "./batch-list";
import type { BatchOutput, BatchRow } from "./batch-queue";

interface Picked {
  name: string;
  webkitRelativePath?: string;
}

interface Asked {
  row: BatchRow<Picked>;
  context: RowContext;
  answer(output: BatchOutput): void;
  fail(error: unknown): void;
}

function setup(options: { folderFails?: string; folderOpened?: Promise<void> } = {}) {
  const asked: Asked[] = [];
  const waiting: (() => void)[] = [];
  const written: string[] = [];
  let tickers = 0;
  let folders = 0;
  const work: BatchWork<Picked> = {
    target: () => "spa_Latn",
    tier: () => "best",
    openFolder: async (folder) => {
      folders++;
      await options.folderOpened;
      if (options.folderFails) throw new Error(options.folderFails);
      return `/out/${folder}`;
    },
    glossary: async () => [],
    translate: (row, context) =>
      new Promise((answer, fail) => {
        asked.push({ row, context, answer, fail });
        waiting.splice(0).forEach((wake) => wake());
      }),
    write: async (folder, output) => {
      written.push(`${folder}/${output.name}`);
      return `/out/${folder}/${output.name}`;
    },
    every: () => {
      tickers++;
      return () => void tickers--;
    },
  };
  let draws = 0;
  const list = new BatchList(work, () => void draws++);
  /** The `n`th translation asked for, once it is. */
  const translation = async (n: number): Promise<Asked> => {
    while (asked.length <= n) await new Promise<void>((wake) => waiting.push(wake));
    return asked[n];
  };
  const states = () => list.rows.map((row) => `${row.file.name}:${row.state}`);
  return { list, asked, translation, written, states, tickers: () => tickers, draws: () => draws, folders: () => folders };
}

const files = (...names: string[]): Picked[] => names.map((name) => ({ name }));
const output = (name: string): BatchOutput => ({ name, text: "hola" });

describe("a batch run", () => {
  it("translates the rows in list order, rows added meanwhile too, each into its own file", async () => {
    const { list, translation, written, states, tickers } = setup();
    const running = list.add(files("a.txt", "b.txt"), false);
    (await translation(0)).answer(output("a.es.txt"));
    list.add(files("c.srt"), false);
    (await translation(1)).answer(output("a.es.txt"));
    const third = await translation(2);
    expect(third.row.file.name).toBe("c.srt");
    third.answer(output("c.es.srt"));
    await running;
    expect(states()).toEqual(["a.txt:done", "b.txt:done", "c.srt:done"]);
    expect(written).toEqual(["Parlowen.es/a.es.txt", "Parlowen.es/a.es (2).txt", "Parlowen.es/c.es.srt"]);
    expect(list.picture().status).toBe("3 translated → /out/Parlowen.es");
    expect(tickers()).toBe(0);
  });

  it("starts one run only while the host is still making the output folder", async () => {
    let openFolder = () => undefined as void;
    const { list, asked, translation, states, folders } = setup({ folderOpened: new Promise<void>((open) => (openFolder = open)) });
    const first = list.add(files("a.txt"), false);
    const second = list.add(files("b.txt"), false);
    const third = list.run();
    openFolder();
    (await translation(0)).answer(output("a.es.txt"));
    (await translation(1)).answer(output("b.es.txt"));
    await Promise.all([first, second, third]);
    expect(folders()).toBe(1);
    expect(asked.map((a) => a.row.file.name)).toEqual(["a.txt", "b.txt"]);
    expect(states()).toEqual(["a.txt:done", "b.txt:done"]);
  });

  it("starts by itself when files are added, and keeps the word on the ones it did not take", async () => {
    const { list, translation } = setup();
    list.add(files("a.txt", "photo.heic"), false);
    expect((await translation(0)).row.file.name).toBe("a.txt");
    expect(list.picture().error).toMatch(/^1 other file ignored/);
  });

  it("marks a failed row and goes on with the next, and a retried one waits its turn again", async () => {
    const { list, translation, states } = setup();
    const running = list.add(files("a.txt", "b.txt"), false);
    (await translation(0)).fail(new Error("the engine said no"));
    (await translation(1)).answer(output("b.es.txt"));
    await running;
    expect(states()).toEqual(["a.txt:failed", "b.txt:done"]);
    expect(list.rows[0].note).toBe("the engine said no");
    expect(list.picture().status).toBe("1 translated · 1 failed → /out/Parlowen.es");
    list.retry(list.rows[0].id);
    expect(states()).toEqual(["a.txt:waiting", "b.txt:done"]);
    expect(list.picture().runLabel).toBe("Continue");
  });

  it("puts the working row back to wait on Stop, dropping an answer that comes after", async () => {
    const { list, translation, states, written } = setup();
    const running = list.add(files("a.txt", "b.txt"), false);
    const first = await translation(0);
    first.row.parts = { done: 2, total: 5 };
    list.stopRun();
    expect(first.context.signal.aborted).toBe(true);
    first.answer(output("a.es.txt"));
    await running;
    expect(states()).toEqual(["a.txt:waiting", "b.txt:waiting"]);
    expect(list.rows[0].note).toMatch(/^Stopped · 2 of 5 parts done/);
    expect(written).toEqual([]);
    expect(list.picture().status).toBe("Stopped — 0 translated · 2 not started. Finished files are in /out/Parlowen.es.");
  });

  it("says so and runs nothing when the output folder cannot be made", async () => {
    const { list, asked, states } = setup({ folderFails: "permission denied" });
    await list.add(files("a.txt"), false);
    expect(asked).toEqual([]);
    expect(states()).toEqual(["a.txt:waiting"]);
    expect(list.picture().error).toBe("Could not create the output folder: permission denied");
  });

  it("names the output folder after the first folder added", async () => {
    const { list, translation, written } = setup();
    const running = list.add([{ name: "a.txt", webkitRelativePath: "Reports/a.txt" }], true);
    (await translation(0)).answer(output("a.es.txt"));
    await running;
    expect(written).toEqual(["Reports.es/a.es.txt"]);
  });
});

describe("what the Batch tab shows", () => {
  const buttons = (list: BatchList<Picked>) => list.picture().rows.map((row) => row.buttons.map((b) => `${b.text}${b.disabled ? " (off)" : ""}`));

  it("offers each row the moves its state allows", async () => {
    const { list, translation } = setup();
    expect(list.picture()).toMatchObject({ rows: [], headline: "Add files — or drop them here", runDisabled: true, stopHidden: true });
    const running = list.add(files("a.txt", "b.txt", "c.txt", "d.txt"), false);
    const first = await translation(0);
    list.add([], false);
    const shown = list.picture();
    expect(shown).toMatchObject({ runDisabled: true, runLabel: undefined, stopHidden: false, openHidden: true, clearHidden: true });
    expect(shown.headline).toBe("0 of 4 ready · working on a.txt");
    expect(buttons(list)).toEqual([
      [],
      ["↑ (off)", "↓", "Remove"],
      ["↑", "↓", "Remove"],
      ["↑", "↓ (off)", "Remove"],
    ]);
    list.move(list.rows[3].id, -1);
    expect(list.rows.map((row) => row.file.name)).toEqual(["a.txt", "b.txt", "d.txt", "c.txt"]);
    list.remove(list.rows[0].id);
    list.remove(list.rows[1].id);
    expect(list.rows.map((row) => row.file.name)).toEqual(["a.txt", "d.txt", "c.txt"]);
    first.answer(output("a.es.txt"));
    (await translation(1)).fail(new Error(""));
    const third = await translation(2);
    list.stopRun();
    third.answer(output("c.es.txt"));
    await running;
    expect(buttons(list)).toEqual([["Edit", "Open the folder", "Remove"], ["Retry", "Remove"], ["↑ (off)", "↓ (off)", "Remove"]]);
    expect(list.picture()).toMatchObject({ runDisabled: false, runLabel: "Continue", openHidden: false, clearHidden: false });
    list.clearDone();
    expect(list.rows.map((row) => row.file.name)).toEqual(["d.txt", "c.txt"]);
  });

  it("shows the working row's progress, and only while it works", async () => {
    const { list, translation } = setup();
    list.add(files("a.txt", "b.png"), false);
    const first = await translation(0);
    first.context.progress.observe({ kind: "plan", total: 3, unique: 3, corrections: 0 });
    const progress = list.picture().rows.map((row) => row.progress && [row.progress.snapshot.total, row.progress.unit, row.progress.planningLabel]);
    expect(progress).toEqual([[3, "part", "Reading the document"], undefined]);
    first.answer(output("a.es.txt"));
    const second = await translation(1);
    second.context.progress.observe({ kind: "plan", total: 2, unique: 2, corrections: 0 });
    expect(list.picture().rows.map((row) => row.progress?.unit)).toEqual([undefined, "line"]);
  });
});
