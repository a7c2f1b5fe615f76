// The document worker of the pages as a Node worker thread, for bench/documents-tasks.ts: the
// thread's port stands in for a web worker's global postMessage and onmessage.
import { parentPort } from "node:worker_threads";

const scope = globalThis as unknown as { postMessage: (message: unknown, transfer: ArrayBuffer[]) => void; onmessage?: (event: { data: unknown }) => void };
scope.postMessage = (message, transfer) => parentPort!.postMessage(message, transfer);
parentPort!.on("message", (data) => scope.onmessage?.({ data }));
await import("../web/documents/document-worker");
