// The Documents tab's whole run, page and pipeline, over a text file of 1, 10 and 100 copies
// of the GPL (every line numbered, since a text file's parts are its lines and a repeated part
// is translated once) with an engine that
// answers at once and a host that only counts what `job_save` is sent. Prints, per size, the
// parts, the time, the saves and the bytes saved, then the ratios 100×/10× (linear is 10).
//
// Run by hand: npx esbuild bench/documents-save.ts --bundle --platform=node --format=esm --packages=external \
//   --outfile=build/bench/documents-save.mjs --log-level=warning && node build/bench/documents-save.mjs

import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import type { EngineAdapter } from "../web/pipeline/index";

// The stores' slice of IndexedDB in memory, answering each request in a task of its own as a
// browser does. The stand-in from npm keeps every transaction a run opens in one list and walks
// it for each new one, which alone would make a long run quadratic.
type Handler = ((event: unknown) => void) | null;
class MemoryRequest {
  result: unknown;
  error: unknown = null;
  onsuccess: Handler = null;
  onerror: Handler = null;
  onupgradeneeded: Handler = null;
  onblocked: Handler = null;
}

class MemoryTransaction {
  error: unknown = null;
  oncomplete: Handler = null;
  onerror: Handler = null;
  onabort: Handler = null;
  private pending = 0;
  constructor(private readonly stores: Map<string, MemoryStore>) {
    setImmediate(() => this.settle());
  }
  objectStore(name: string): MemoryStore {
    return this.stores.get(name)!.in(this);
  }
  answer(result: () => unknown): MemoryRequest {
    const request = new MemoryRequest();
    this.pending += 1;
    setImmediate(() => {
      request.result = result();
      request.onsuccess?.({ target: request });
      this.pending -= 1;
      this.settle();
    });
    return request;
  }
  private settle(): void {
    if (this.pending === 0) setImmediate(() => this.pending === 0 && this.oncomplete?.({}));
  }
}

class MemoryStore {
  private tx: MemoryTransaction | undefined;
  constructor(
    readonly records: Map<unknown, unknown>,
    private readonly keyPath?: string,
  ) {}
  in(tx: MemoryTransaction): MemoryStore {
    const bound = new MemoryStore(this.records, this.keyPath);
    bound.tx = tx;
    return bound;
  }
  get = (key: unknown) => this.tx!.answer(() => this.records.get(key));
  getAll = () => this.tx!.answer(() => [...this.records.values()]);
  getAllKeys = (_query: unknown, count: number) => this.tx!.answer(() => [...this.records.keys()].slice(0, count));
  put = (value: unknown, key?: unknown) =>
    this.tx!.answer(() => this.records.set(key ?? (value as Record<string, unknown>)[this.keyPath!], value) && undefined);
  delete = (key: unknown) => this.tx!.answer(() => void this.records.delete(key));
  clear = () => this.tx!.answer(() => this.records.clear());
  createIndex = (_name: string, path: string) => ({
    getAll: (query?: unknown) => this.tx!.answer(() => [...this.records.values()].filter((r) => (r as Record<string, unknown>)[path] === query)),
  });
}

class MemoryDatabase {
  readonly stores = new Map<string, MemoryStore>();
  readonly objectStoreNames = { contains: (name: string) => this.stores.has(name) };
  onversionchange: Handler = null;
  onclose: Handler = null;
  constructor(public version: number) {}
  createObjectStore(name: string, options?: { keyPath: string }): MemoryStore {
    const store = new MemoryStore(new Map(), options?.keyPath);
    this.stores.set(name, store);
    return store;
  }
  transaction(): MemoryTransaction {
    return new MemoryTransaction(this.stores);
  }
  close(): void {}
}

const databases = new Map<string, MemoryDatabase>();
(globalThis as Record<string, unknown>).indexedDB = {
  open(name: string, version = 1) {
    const request = new MemoryRequest();
    setImmediate(() => {
      let db = databases.get(name);
      const upgrade = !db || db.version < version;
      db ??= new MemoryDatabase(version);
      databases.set(name, db);
      request.result = db;
      if (upgrade) request.onupgradeneeded?.({ target: request });
      db.version = version;
      request.onsuccess?.({ target: request });
    });
    return request;
  },
};

const GPL = readFileSync("/usr/share/common-licenses/GPL-3", "utf8");

const dom = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true });
const page = dom.window as unknown as Record<string, unknown>;
for (const name of ["window", "document", "Node", "HTMLElement", "HTMLSelectElement", "HTMLInputElement", "Event", "DragEvent"]) {
  (globalThis as Record<string, unknown>)[name] ??= page[name];
}

// Imported once the page's globals stand, as in the window.
const { DOCUMENTS_VIEW } = await import("../web/documents/template");
const { createDocumentsTab } = await import("../web/documents/documents-tab.view");

const instant: EngineAdapter = { id: "instant", where: "device", translate: async (text) => text.toUpperCase() };

function copies(n: number): string {
  const out: string[] = [];
  for (let copy = 1; copy <= n; copy++) {
    out.push(GPL.split("\n").map((line, i) => (line.trim() ? `${copy}.${i} ${line}` : line)).join("\n"));
  }
  return out.join("\n\n");
}

interface Figures {
  parts: number;
  ms: number;
  saves: number;
  bytes: number;
}

async function run(n: number): Promise<Figures> {
  document.body.innerHTML = DOCUMENTS_VIEW;
  let saves = 0;
  let bytes = 0;
  let parts = 0;
  const host = async (command: string, args: Record<string, unknown>) => {
    if (command === "job_save") {
      saves += 1;
      const json = String(args.json);
      bytes += Buffer.byteLength(json);
      parts = Math.max(parts, (JSON.parse(json) as unknown[]).length);
    }
    return null;
  };
  const tab = createDocumentsTab({ engine: instant, tier: () => "best" } as never, document, host as never);
  tab.accept!(new File([copies(n)], `gpl-${n}.txt`) as never);
  const status = document.getElementById("docs-status")!;
  const error = document.getElementById("docs-error")!;
  const ended = new Promise<void>((resolve) => {
    new dom.window.MutationObserver(() => {
      if (status.textContent === "Done." || error.textContent) resolve();
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  const start = performance.now();
  (document.getElementById("docs-run") as HTMLButtonElement).click();
  await ended;
  const ms = performance.now() - start;
  if (error.textContent) throw new Error(error.textContent);
  return { parts, ms, saves, bytes };
}

const sizes = [1, 10, 100] as const;
const figures = new Map<number, Figures>();
for (const n of sizes) {
  const f = await run(n);
  figures.set(n, f);
  console.log(
    `${String(n).padStart(3)}× GPL: ${f.parts} parts saved, ${(f.ms / 1000).toFixed(2)} s, ${f.saves} saves, ${(f.bytes / 1e6).toFixed(1)} MB to job_save`,
  );
}
const ten = figures.get(10)!;
const hundred = figures.get(100)!;
console.log(`100×/10×: time ${(hundred.ms / ten.ms).toFixed(2)}, bytes ${(hundred.bytes / ten.bytes).toFixed(2)} (linear is 10, the goal at most 11)`);
