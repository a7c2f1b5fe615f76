// Where a document run's reading and writing happen: in a worker of its own, ended with the
// run, so the window keeps drawing and answering while a book is parsed; in place where the
// page has no workers (the page tests' DOM).
import { abortError } from "../pipeline/index";
import {
  type DocumentRunCalls,
  type DocumentRunRequest,
  type DocumentRunResult,
  type MessagePortLike,
  type StopSignal,
  runDocument,
  runDocumentOver,
} from "./document-run";

export async function runDocumentOffPage(request: DocumentRunRequest, calls: DocumentRunCalls, signal: StopSignal): Promise<DocumentRunResult> {
  if (typeof Worker !== "function") return runDocument(request, calls);
  const worker = new Worker(new URL("./document-worker.ts", import.meta.url), { type: "module" });
  const port: MessagePortLike = { postMessage: (message, transfer) => worker.postMessage(message, transfer), onmessage: null };
  worker.onmessage = (event) => port.onmessage?.(event);
  // A worker that cannot start or dies answers nothing; the run fails instead of waiting.
  const lost = new Promise<never>((_, reject) => {
    worker.onerror = (event) => reject(new Error(event.message || "The document reader stopped."));
    worker.onmessageerror = () => reject(new Error("The document reader sent a message the page could not read."));
  });
  try {
    return await Promise.race([runDocumentOver(port, request, calls, signal, abortError), lost]);
  } finally {
    worker.terminate();
  }
}
