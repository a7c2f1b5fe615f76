import { MessageChannel } from "node:worker_threads";
import { describe, expect, it } from "vitest";
import { abortError } from "../pipeline/index";
import { type DocumentRunCalls, type MessagePortLike, runDocument, runDocumentOver, serveDocumentRuns } from "./document-run";
import { archive, entryText } from "./formats/zip-fixture";

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const paragraph = (text: string) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
const docx = (texts: string[]) =>
  archive({
    "[Content_Types].xml": "<Types/>",
    "word/document.xml": `<?xml version="1.0" encoding="UTF-8"?><w:document ${W}><w:body>${texts.map(paragraph).join("")}</w:body></w:document>`,
  });

const SPANISH = Array.from(
  { length: 12 },
  (_, i) => `El equipo revisó el informe número ${i} y decidió que las ventas de la región necesitan más apoyo este año.`,
);

/** The worker's end served on one port of a channel, the page's end given the other, as a worker and its page are. */
function channel(): { page: MessagePortLike; close: () => void } {
  const { port1, port2 } = new MessageChannel();
  serveDocumentRuns(port1 as unknown as MessagePortLike);
  return { page: port2 as unknown as MessagePortLike, close: () => (port1.close(), port2.close()) };
}

const stopSignal = () => {
  const controller = new AbortController();
  return { controller, signal: controller.signal };
};

describe("a document run across a message channel", () => {
  it("asks the page for every batch in the document's language and hands back the file the run in place writes", async () => {
    const { page, close } = channel();
    const batches: { texts: string[]; source: string }[] = [];
    const progress: [number, number][] = [];
    const calls: DocumentRunCalls = {
      translate: async (texts, source) => {
        batches.push({ texts, source });
        return texts.map((t) => t.toUpperCase());
      },
      onProgress: (done, total) => progress.push([done, total]),
    };
    try {
      const file = await runDocumentOver(page, { format: "docx", bytes: docx(SPANISH) }, calls, stopSignal().signal, abortError);
      const inPlace = await runDocument({ format: "docx", bytes: docx(SPANISH) }, { translate: async (texts) => texts.map((t) => t.toUpperCase()) });
      expect(entryText(file.bytes, "word/document.xml")).toBe(entryText(inPlace.bytes, "word/document.xml"));
      expect(entryText(file.bytes, "word/document.xml")).toContain(SPANISH[3].toUpperCase());
      expect(batches.flatMap((b) => b.texts)).toEqual(SPANISH);
      expect(new Set(batches.map((b) => b.source))).toEqual(new Set(["spa_Latn"]));
      expect(progress.at(-1)).toEqual([12, 12]);
    } finally {
      close();
    }
  });

  it("fails with the page's own error when a translation fails there", async () => {
    const { page, close } = channel();
    const refusal = new TypeError("engine gone");
    let asked = 0;
    try {
      const run = runDocumentOver(
        page,
        { format: "docx", bytes: docx(SPANISH) },
        {
          translate: async (texts) => {
            asked += 1;
            if (asked === 2) throw refusal;
            return texts;
          },
        },
        stopSignal().signal,
        abortError,
      );
      await expect(run).rejects.toBe(refusal);
    } finally {
      close();
    }
  });

  it("carries a reading failure's name and message back to the page", async () => {
    const { page, close } = channel();
    try {
      const run = runDocumentOver(page, { format: "docx", bytes: new Uint8Array([1, 2, 3]) }, { translate: async (t) => t }, stopSignal().signal, abortError);
      await expect(run).rejects.toMatchObject({ name: "DamagedArchiveError", message: expect.stringContaining("not a readable archive") });
    } finally {
      close();
    }
  });

  it("ends at once on a stop while the worker is still reading", async () => {
    // Nothing serves this port: the worker's end is busy reading and never answers.
    const { port1, port2 } = new MessageChannel();
    const { controller, signal } = stopSignal();
    const run = runDocumentOver(port2 as unknown as MessagePortLike, { format: "txt", bytes: new Uint8Array(4) }, { translate: async (t) => t }, signal, abortError);
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: "AbortError" });
    port1.close();
    port2.close();
  });
});
