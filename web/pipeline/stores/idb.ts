// The slice of IndexedDB the stores use. The pipeline compiles without DOM types, so the
// interfaces are declared here; the factory is read from globalThis when a store opens, never
// at import, so a page (or a test) without IndexedDB still loads the pipeline.

export interface IdbRequest<T = unknown> {
  readonly result: T;
  readonly error: unknown;
  onsuccess: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface IdbOpenRequest extends IdbRequest<IdbDatabase> {
  onupgradeneeded: ((event: unknown) => void) | null;
  onblocked: ((event: unknown) => void) | null;
}

export interface IdbFactory {
  open(name: string, version?: number): IdbOpenRequest;
}

export interface IdbIndex {
  getAll(query?: unknown): IdbRequest<unknown[]>;
}

export interface IdbObjectStore {
  get(key: unknown): IdbRequest<unknown>;
  getAll(): IdbRequest<unknown[]>;
  /** At most `count` keys in `query`, a key range made by `keyRangeBetween`. */
  getAllKeys(query: unknown, count: number): IdbRequest<unknown[]>;
  /** `key` only for a store with out-of-line keys. */
  put(value: unknown, key?: unknown): IdbRequest<unknown>;
  delete(key: unknown): IdbRequest<undefined>;
  clear(): IdbRequest<undefined>;
  createIndex(name: string, keyPath: string): IdbIndex;
}

export interface IdbTransaction {
  objectStore(name: string): IdbObjectStore;
  readonly error: unknown;
  oncomplete: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onabort: ((event: unknown) => void) | null;
}

export interface IdbDatabase {
  readonly objectStoreNames: { contains(name: string): boolean };
  createObjectStore(name: string, options?: { keyPath: string }): IdbObjectStore;
  transaction(storeName: string, mode: "readonly" | "readwrite"): IdbTransaction;
  close(): void;
  onversionchange: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
}

/** The page's IndexedDB, or nothing when the platform has none. */
export function indexedDbFactory(): IdbFactory | undefined {
  const factory = (globalThis as unknown as { indexedDB?: IdbFactory }).indexedDB;
  return factory ?? undefined;
}

/**
 * A key range from `lower` to `upper`, both included, made by the platform's IDBKeyRange; nothing
 * where the platform has none.
 */
export function keyRangeBetween(lower: string, upper: string): unknown {
  const ranges = (globalThis as unknown as { IDBKeyRange?: { bound(lower: string, upper: string): unknown } }).IDBKeyRange;
  return ranges?.bound(lower, upper);
}

const asError = (value: unknown, fallback: string): unknown => value ?? new Error(fallback);

/**
 * Opens a database at a version; `upgrade` creates what is missing. Fails with the request's
 * error, or with `fallback` when it reports none, or when `open` itself throws.
 */
export function openDatabase(
  factory: IdbFactory,
  name: string,
  version: number,
  upgrade: (db: IdbDatabase) => void,
  fallback: string,
): Promise<IdbDatabase> {
  return new Promise((resolve, reject) => {
    let request: IdbOpenRequest;
    try {
      request = factory.open(name, version);
    } catch (err) {
      reject(asError(err, fallback));
      return;
    }
    request.onupgradeneeded = () => {
      try {
        upgrade(request.result);
      } catch (err) {
        reject(asError(err, fallback));
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(asError(request.error, fallback));
  });
}

/**
 * Runs one request in its own transaction and answers its result once the transaction has
 * committed, so a resolved write is durable. Fails with the request's error, or with
 * `fallback` when neither the request nor the transaction names one.
 */
export function runRequest<T>(
  db: IdbDatabase,
  storeName: string,
  mode: "readonly" | "readwrite",
  make: (store: IdbObjectStore) => IdbRequest<T>,
  fallback = "IndexedDB request failed",
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let request: IdbRequest<T>;
    let tx: IdbTransaction;
    try {
      tx = db.transaction(storeName, mode);
      request = make(tx.objectStore(storeName));
    } catch (err) {
      reject(asError(err, fallback));
      return;
    }
    let failed = false;
    request.onerror = () => {
      failed = true;
      reject(asError(request.error, fallback));
    };
    tx.oncomplete = () => resolve(request.result);
    tx.onabort = () => {
      if (!failed) reject(asError(tx.error, fallback));
    };
  });
}

/**
 * Runs `work` inside one transaction and resolves once it has committed. `work` issues its
 * requests on the store and may chain more from their success handlers; any failed request
 * aborts the whole transaction, so nothing of it is kept.
 */
export function runTransaction(
  db: IdbDatabase,
  storeName: string,
  mode: "readonly" | "readwrite",
  work: (store: IdbObjectStore) => void,
  fallback = "IndexedDB request failed",
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let tx: IdbTransaction;
    try {
      tx = db.transaction(storeName, mode);
      work(tx.objectStore(storeName));
    } catch (err) {
      reject(asError(err, fallback));
      return;
    }
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(asError(tx.error, fallback));
  });
}

/**
 * One connection per page to a database: concurrent callers share a pending open, a failed open
 * is retried by the next call, and a connection the browser closed, or another page upgrading,
 * is not reused.
 */
export function sharedConnection(
  name: string,
  version: number,
  upgrade: (db: IdbDatabase) => void,
): () => Promise<IdbDatabase> {
  let connection: IdbDatabase | null = null;
  let opening: Promise<IdbDatabase> | null = null;
  return () => {
    if (connection) return Promise.resolve(connection);
    if (opening) return opening;
    const factory = indexedDbFactory();
    if (!factory) return Promise.reject(new Error("no IndexedDB"));
    opening = openDatabase(factory, name, version, upgrade, "IndexedDB open failed").then(
      (db) => {
        connection = db;
        opening = null;
        const forget = () => {
          if (connection === db) connection = null;
        };
        db.onversionchange = () => {
          db.close();
          forget();
        };
        db.onclose = forget;
        return db;
      },
      (err: unknown) => {
        opening = null;
        throw err;
      },
    );
    return opening;
  };
}
