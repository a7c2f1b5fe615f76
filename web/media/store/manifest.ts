// The manifest kept beside every downloaded model: which files were verified at which size,
// and whether the model has loaded once. Only files named here are trusted from the store.

export const MANIFEST_FILE = "manifest.json";

export interface ModelManifest {
  version: 1;
  modelId: string;
  /** Stored file name → its size in bytes, recorded once the download was verified. */
  files: Record<string, number>;
  /** True once the model has loaded successfully at least once. */
  complete: boolean;
}

export type InstallState = "installed" | "partial" | "absent";

export function newManifest(modelId: string): ModelManifest {
  return { version: 1, modelId, files: {}, complete: false };
}

const isSize = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0;

/**
 * The manifest in `text`, or null when it cannot be trusted: not JSON, another version,
 * another model (when `modelId` is given), or a malformed file list.
 */
export function parseManifest(text: string | null, modelId?: string): ModelManifest | null {
  if (text === null) return null;
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof data !== "object" || data === null) return null;
  const record = data as Record<string, unknown>;
  if (record.version !== 1 || typeof record.modelId !== "string") return null;
  if (modelId !== undefined && record.modelId !== modelId) return null;
  const files = record.files;
  if (typeof files !== "object" || files === null || Array.isArray(files)) return null;
  const sizes: Record<string, number> = {};
  for (const [name, size] of Object.entries(files as Record<string, unknown>)) {
    if (!isSize(size)) return null;
    sizes[name] = size;
  }
  return { version: 1, modelId: record.modelId, files: sizes, complete: record.complete === true };
}

/**
 * The stored name of a downloaded file: the URL's part after "<modelId>/", without a leading
 * "resolve/<revision>/", each run of unsafe characters made one "_". The whole URL is used
 * when the id does not occur, so a foreign URL can never name a file outside the store.
 */
export function modelFileName(url: string, modelId: string): string {
  const marker = `${modelId}/`;
  const at = url.indexOf(marker);
  let rest = at >= 0 ? url.slice(at + marker.length) : url;
  rest = rest.replace(/^resolve\/[^/]*\//, "");
  return rest.replace(/[^A-Za-z0-9._-]+/g, "_");
}

/** Reads one stored file's size; 0 when missing. */
export interface SizeReader {
  fileSize(name: string): Promise<number>;
}

/**
 * "installed" when the model loaded once and every listed file has its recorded size;
 * "partial" when some listed file has bytes; otherwise "absent".
 */
export async function manifestState(manifest: ModelManifest | null, files: SizeReader): Promise<InstallState> {
  if (!manifest) return "absent";
  const entries = Object.entries(manifest.files);
  if (entries.length === 0) return "absent";
  const sizes = await Promise.all(entries.map(([name]) => files.fileSize(name).catch(() => 0)));
  if (manifest.complete && entries.every(([, expected], i) => sizes[i] === expected)) return "installed";
  return sizes.some((size) => size > 0) ? "partial" : "absent";
}
