// A document's whole run apart from its translations: the language pass, reading the file and
// writing the translated one. The Documents and Batch tabs run it in a worker, so a book's
// parse and write never hold the window; the texts come back to the page, which translates them.
import { fromByteArray } from "base64-js";
import { type DocumentFormat, type TranslatedFile, translateDocument } from "./formats/registry";
import { documentLanguage, documentTexts } from "./document-language";

export interface DocumentRunRequest {
  format: DocumentFormat;
  bytes: Uint8Array;
  /** The BCP-47 tag of the target, for formats that record it. */
  target?: string;
  /** The written file is also wanted as base64, the form the host takes it in, made here
   * rather than on the page's thread. */
  base64?: boolean;
}

export type DocumentRunResult = TranslatedFile & { base64?: string };

export interface DocumentRunCalls {
  /** Translates a batch of the document's texts from the document's language. */
  translate: (texts: string[], source: string) => Promise<string[]>;
  onProgress?: (done: number, total: number) => void;
  onNotice?: (message: string) => void;
}

export async function runDocument(request: DocumentRunRequest, calls: DocumentRunCalls): Promise<DocumentRunResult> {
  const { format, bytes, target } = request;
  const source = await documentLanguage(await documentTexts(format, bytes));
  const file = await translateDocument(format, bytes, {
    translate: (texts) => calls.translate(texts, source),
    target,
    onProgress: calls.onProgress,
    onNotice: calls.onNotice,
  });
  return request.base64 ? { ...file, base64: fromByteArray(file.bytes) } : file;
}

/** One end of a message channel: a worker, the worker's own global scope, or a port. */
export interface MessagePortLike {
  postMessage(message: unknown, transfer: ArrayBuffer[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

type ToWorker =
  | { kind: "run"; request: DocumentRunRequest }
  | { kind: "translated"; call: number; texts: string[] }
  | { kind: "refused"; call: number };

type ToPage =
  | { kind: "translate"; call: number; texts: string[]; source: string }
  | { kind: "progress"; done: number; total: number }
  | { kind: "notice"; message: string }
  | { kind: "done"; file: DocumentRunResult }
  | { kind: "failed"; name: string; message: string };

/** A translation the page failed; the page holds its error and rejects the run with it. */
class RefusedByPage extends Error {
  override name = "RefusedByPage";
}

const bufferOf = (bytes: Uint8Array): ArrayBuffer[] =>
  bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer ? [bytes.buffer] : [];

/** The worker's end: runs each document it is sent, asking the page for every batch of texts. */
export function serveDocumentRuns(port: MessagePortLike): void {
  const pending = new Map<number, { resolve: (texts: string[]) => void; reject: (error: Error) => void }>();
  let calls = 0;
  const send = (message: ToPage, transfer: ArrayBuffer[] = []) => port.postMessage(message, transfer);
  port.onmessage = ({ data }) => {
    const message = data as ToWorker;
    if (message.kind === "run") {
      runDocument(message.request, {
        translate: (texts, source) =>
          new Promise((resolve, reject) => {
            const call = ++calls;
            pending.set(call, { resolve, reject });
            send({ kind: "translate", call, texts, source });
          }),
        onProgress: (done, total) => send({ kind: "progress", done, total }),
        onNotice: (notice) => send({ kind: "notice", message: notice }),
      }).then(
        (file) => send({ kind: "done", file }, bufferOf(file.bytes)),
        (error: unknown) => {
          const { name, message: text } = error instanceof Error ? error : new Error(String(error));
          send({ kind: "failed", name, message: text });
        },
      );
      return;
    }
    const waiting = pending.get(message.call);
    pending.delete(message.call);
    if (message.kind === "translated") waiting?.resolve(message.texts);
    else waiting?.reject(new RefusedByPage());
  };
}

/** A run's stop; one that tells its listeners also ends a run whose worker is still reading. */
export interface StopSignal {
  readonly aborted: boolean;
  addEventListener?(type: "abort", listener: () => void): void;
  removeEventListener?(type: "abort", listener: () => void): void;
}

/**
 * The page's end: sends the document (its bytes handed over, not copied), answers the worker's
 * batches with `calls.translate`, and settles with the translated file. A failed translation
 * fails the run with its own error; a stop settles at once with `stopped()`.
 */
export function runDocumentOver(
  port: MessagePortLike,
  request: DocumentRunRequest,
  calls: DocumentRunCalls,
  signal: StopSignal,
  stopped: () => Error,
): Promise<DocumentRunResult> {
  return new Promise((resolve, reject) => {
    let pageFailure: unknown;
    let settled = false;
    const settle = (end: () => void) => {
      if (settled) return;
      settled = true;
      signal.removeEventListener?.("abort", onStop);
      port.onmessage = null;
      end();
    };
    const onStop = () => settle(() => reject(stopped()));
    if (signal.aborted) return onStop();
    signal.addEventListener?.("abort", onStop);
    const send = (message: ToWorker, transfer: ArrayBuffer[] = []) => port.postMessage(message, transfer);
    port.onmessage = ({ data }) => {
      const message = data as ToPage;
      switch (message.kind) {
        case "translate":
          calls.translate(message.texts, message.source).then(
            (texts) => send({ kind: "translated", call: message.call, texts }),
            (error: unknown) => {
              pageFailure ??= { error };
              send({ kind: "refused", call: message.call });
            },
          );
          return;
        case "progress":
          return calls.onProgress?.(message.done, message.total);
        case "notice":
          return calls.onNotice?.(message.message);
        case "done":
          return settle(() => resolve(message.file));
        case "failed":
          return settle(() => {
            if (pageFailure !== undefined) return reject((pageFailure as { error: unknown }).error);
            const error = new Error(message.message);
            error.name = message.name;
            reject(error);
          });
      }
    };
    send({ kind: "run", request }, bufferOf(request.bytes));
  });
}
