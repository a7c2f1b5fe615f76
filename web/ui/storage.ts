// The page's storage as every store uses it: storage may be blocked or full, so reads never
// throw (a failure counts as nothing stored), and writes and removals ignore failures.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** Local storage keeps a value across starts, session storage until the application ends. */
export type StorageName = "localStorage" | "sessionStorage";

/** The page's storage of that name; absent outside a page or where storage is blocked. */
export function pageStorage(name: StorageName = "localStorage"): KeyValueStorage | undefined {
  try {
    // Reading the property itself throws where storage is blocked.
    return (globalThis as Partial<Record<StorageName, KeyValueStorage>>)[name] ?? undefined;
  } catch {
    return undefined;
  }
}

export function readKey(storage: KeyValueStorage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(storage: KeyValueStorage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // full or blocked: the value lasts for this visit only
  }
}

export function removeKey(storage: KeyValueStorage | undefined, key: string): void {
  try {
    storage?.removeItem(key);
  } catch {
    // blocked
  }
}

export function readStored(key: string, name: StorageName = "localStorage"): string | null {
  return readKey(pageStorage(name), key);
}

export function writeStored(key: string, value: string, name: StorageName = "localStorage"): void {
  writeKey(pageStorage(name), key, value);
}
