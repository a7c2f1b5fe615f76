// What the desktop shell says of a finished page download ("download-saved"): the name the page
// asked for and the path the file got, which differs when a file of that name was there.

export interface SavedDownload {
  name: string;
  path: string;
}

export function savedDownload(payload: unknown): SavedDownload | undefined {
  if (!payload || typeof payload !== "object") return undefined;
  const { name, path } = payload as { name?: unknown; path?: unknown };
  return typeof name === "string" && typeof path === "string" && path !== "" ? { name, path } : undefined;
}

/** The line a tab shows once its file is saved: the file's own name, then its folder. */
export function savedLine(path: string): string {
  const cut = path.lastIndexOf("/");
  const file = path.slice(cut + 1);
  const folder = cut > 0 ? path.slice(0, cut) : "/";
  return `Saved as “${file}” in ${folder}`;
}
