// The main window's DOM for page benches in Node: jsdom for the page, its own signals for the
// views' listeners, and the stores' slice of IndexedDB in memory. Imported before any page module.
import { JSDOM } from "jsdom";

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

export const dom = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true });
const page = dom.window as unknown as Record<string, unknown>;
for (const name of ["window", "document", "Node", "HTMLElement", "HTMLSelectElement", "HTMLInputElement", "Event", "DragEvent"]) {
  (globalThis as Record<string, unknown>)[name] ??= page[name];
}
// The tab listens with `{ signal }`, and the page's DOM takes only its own signals.
(globalThis as Record<string, unknown>).AbortController = page.AbortController;

