// The worker that reads and writes the documents of the Documents and Batch tabs.
import { type MessagePortLike, serveDocumentRuns } from "./document-run";

serveDocumentRuns(globalThis as unknown as MessagePortLike);
