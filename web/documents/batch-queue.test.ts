import { describe, expect, it } from "vitest";
import {
  RunNames,
  hostFileName,
  batchFolderName,
  batchHeadline,
  batchSummary,
  folderBase,
  lastComponent,
  moveRow,
  newRowId,
  partEvents,
  queueFiles,
  queueMessage,
  removeRow,
  runButtonLabel,
  stateText,
  type BatchRow,
  type BatchState,
} from "./batch-queue";

const files = (...names: string[]) => names.map((name) => ({ name }));
const rowsOf = (...states: BatchState[]): BatchRow[] =>
  states.map((state, i) => ({ id: `r${i}`, file: { name: `f${i}.txt` }, kind: "txt", state }));

describe("adding files to the queue", () => {
  it.each([
    { dropped: ["a.docx", "B.PNG", "c.srt"], kinds: ["docx", "picture", "srt"], message: "" },
    { dropped: ["a.txt", "b.zip", "c.exe"], kinds: ["txt"], message: "2 other files ignored — not a document or a picture." },
    {
      dropped: ["a.txt", "IMG_1.HEIC"],
      kinds: ["txt"],
      message: "1 other file ignored — not a document or a picture. IMG_1.HEIC: this picture format cannot be opened by the system recogniser — export it as JPG or PNG first.",
    },
    {
      dropped: ["only.zip"],
      kinds: [],
      message: "None of those 1 file is something this app translates. It takes .docx, .pptx, .xlsx, .epub, .xlf, .xliff, .rtf, .srt, .vtt, .txt, .md, .csv and pictures.",
    },
    {
      dropped: ["a.heic", "b.heif", "c.avif", "d.dng", "e.zip"],
      kinds: [],
      message:
        "None of those 5 files are something this app translates. It takes .docx, .pptx, .xlsx, .epub, .xlf, .xliff, .rtf, .srt, .vtt, .txt, .md, .csv and pictures. " +
        ["a.heic", "b.heif", "c.avif"].map((n) => `${n}: this picture format cannot be opened by the system recogniser — export it as JPG or PNG first.`).join(" "),
    },
  ])("$dropped", ({ dropped, kinds, message }) => {
    const queued = queueFiles(files(...dropped));
    expect(queued.rows.map((r) => r.kind)).toEqual(kinds);
    expect(queued.rows.every((r) => r.state === "waiting")).toBe(true);
    expect(queueMessage(dropped.length, queued)).toBe(message);
  });

  it("gives every row its own id", () => {
    const ids = new Set(Array.from({ length: 50 }, () => newRowId(1_700_000_000_000)));
    expect(ids.size).toBe(50);
    expect([...ids][0]).toMatch(/^r[0-9a-z]+$/);
  });
});

describe("the output folder", () => {
  it.each([
    ["Parlowen", "Letters/a.txt", "Letters"],
    ["Parlowen", "Letters/sub/a.txt", "Letters"],
    ["Letters", "Other/a.txt", "Letters"],
    ["Parlowen", "", "Parlowen"],
  ])("base %s after a folder file %j is %s", (base, relative, next) => {
    expect(folderBase(base, relative)).toBe(next);
  });

  it("is the base and the target's tag", () => {
    expect(batchFolderName("Parlowen", "spa_Latn")).toBe("Parlowen.es");
    expect(batchFolderName("Letters", "deu_Latn")).toBe("Letters.de");
  });

  it.each([
    ["/home/u/Documents/Parlowen/P.es/report.es.docx", "report.es.docx"],
    ["C:\\Users\\u\\Parlowen\\P.es\\a.txt", "a.txt"],
  ])("the note of %s is %s", (path, note) => {
    expect(lastComponent(path)).toBe(note);
  });
});

describe("output names within one run", () => {
  it("keeps later files of one name from overwriting the first", () => {
    const names = new RunNames();
    expect(["README.es.txt", "README.es.txt", "readme.es.txt", "notes.es.docx", "README.es.txt", "LICENSE"].map((n) => names.claim(n))).toEqual([
      "README.es.txt",
      "README.es (2).txt",
      "readme.es (3).txt",
      "notes.es.docx",
      "README.es (4).txt",
      "LICENSE",
    ]);
  });

  // The host's own cases for its safe names: the run tells names apart as the host will write them.
  it.each([
    ["Report.es", "Report.es"],
    ["", "file"],
    ["...", "file"],
    ["   ", "file"],
    [" ..", "file"],
    ["?", "_"],
    ["..hidden.txt", "hidden.txt"],
    [" .hidden.txt", ".hidden.txt"],
    ["Résumé 2024.es.docx", "Résumé 2024.es.docx"],
    ["日本語.ja.txt", "日本語.ja.txt"],
    ["٣.txt", "٣.txt"],
    ["Ⅲ.txt", "Ⅲ.txt"],
    ["½.txt", "½.txt"],
    ["हिंदी.txt", "हिंदी.txt"],
    ["😀 notes.txt", "_ notes.txt"],
    ["a\tb\nc\u00a0d", "a_b_c_d"],
    ['a:b*c"d<e>f|g\\h', "a_b_c_d_e_f_g_h"],
    ["a[b]{c}$d", "a_b__c__d"],
    ["../../Windows", "_.._Windows"],
    ["AUX", "_AUX"],
    ["Lpt9.es.srt", "_Lpt9.es.srt"],
    ["com1.es.txt", "_com1.es.txt"],
    ["lpt10.txt", "lpt10.txt"],
    ["com0.txt", "com0.txt"],
    ["auxiliary.txt", "auxiliary.txt"],
    ["a".repeat(250), "a".repeat(200)],
    ["a".repeat(199) + "é", "a".repeat(199)],
  ])("the host writes %j as %j", (name, written) => {
    expect(hostFileName(name)).toBe(written);
  });

  it("keeps apart names that only the host's replacements make alike", () => {
    const names = new RunNames();
    const claimed = ["notes?.es.txt", "notes*.es.txt", "notes:.es.txt", "notes_ (2).es.txt"].map((n) => names.claim(n));
    expect(claimed).toEqual(["notes?.es.txt", "notes_.es (2).txt", "notes_.es (3).txt", "notes_ (2).es.txt"]);
    expect(new Set(claimed.map((n) => hostFileName(n).toLowerCase())).size).toBe(claimed.length);
  });

  it("numbers names the host cuts to its length within that length", () => {
    const names = new RunNames();
    const long = `${"a".repeat(196)}é.es.txt`; // 205 bytes: the host cuts it after ".e"
    const claimed = [long, long, `${long}x`, "com1.es.txt", "COM1.es.txt"].map((n) => names.claim(n));
    const written = claimed.map(hostFileName);
    expect(new Set(written.map((n) => n.toLowerCase())).size).toBe(claimed.length);
    for (const name of written) expect(new TextEncoder().encode(name).length).toBeLessThanOrEqual(200);
    expect(written[1]).toBe(`${"a".repeat(193)} (2).e`);
    expect(written[4]).toBe("_COM1.es (2).txt");
  });
});

describe("reordering and removing", () => {
  it.each([
    { states: ["waiting", "waiting", "waiting"], id: "r2", delta: -1, order: ["r0", "r2", "r1"] },
    { states: ["waiting", "waiting"], id: "r0", delta: -1, order: ["r0", "r1"] },
    { states: ["working", "waiting"], id: "r1", delta: -1, order: ["r0", "r1"] },
    { states: ["waiting", "done"], id: "r0", delta: 1, order: ["r0", "r1"] },
    { states: ["waiting", "waiting"], id: "r1", delta: 1, order: ["r0", "r1"] },
  ] as const)("$states: $id by $delta", ({ states, id, delta, order }) => {
    expect(moveRow(rowsOf(...states), id, delta).map((r) => r.id)).toEqual(order);
  });

  it("never removes the working row", () => {
    const rows = rowsOf("done", "working", "failed");
    expect(removeRow(rows, "r1").map((r) => r.id)).toEqual(["r0", "r1", "r2"]);
    expect(removeRow(rows, "r2").map((r) => r.id)).toEqual(["r0", "r1"]);
  });
});

describe("the words of the queue", () => {
  it.each([
    { states: ["done", "working", "waiting"], headline: "1 of 3 ready · working on f1.txt", summary: "1 translated · 2 not started", button: "Continue" },
    { states: ["waiting", "waiting"], headline: "0 of 2 ready · 2 waiting", summary: "0 translated · 2 not started", button: "Translate the rows" },
    { states: ["done", "failed"], headline: "1 of 2 ready · 1 failed", summary: "1 translated · 1 failed", button: "Translate the rows" },
    { states: ["failed", "waiting"], headline: "0 of 2 ready · 1 waiting · 1 failed", summary: "0 translated · 1 failed · 1 not started", button: "Continue" },
  ] as const)("$states", ({ states, headline, summary, button }) => {
    const rows = rowsOf(...states);
    expect(batchHeadline(rows)).toBe(headline);
    expect(batchSummary(rows)).toBe(summary);
    expect(runButtonLabel(rows)).toBe(button);
  });

  it("shows a row's note before its state", () => {
    const [waiting, working, done] = rowsOf("waiting", "working", "done");
    expect([waiting, working, done].map(stateText)).toEqual(["Waiting its turn", "", "done"]);
    expect(stateText({ ...done, note: "f2.es.txt" })).toBe("f2.es.txt");
  });
});

describe("a document row's progress events", () => {
  it("plans when the total grows, marks finished parts done and the next one drafting", () => {
    expect(partEvents(0, 3, 0)).toEqual([
      { kind: "plan", total: 3, unique: 3, corrections: 0 },
      { kind: "stage", index: 0, stage: "drafting" },
    ]);
    expect(partEvents(3, 3, 3)).toEqual([0, 1, 2].map((index) => ({ kind: "stage", index, stage: "done" })));
  });
});
