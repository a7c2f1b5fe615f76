// When a focus of the main window syncs: on its own, so the page can watch for focus without
// loading the account and sync code.

export const FOCUS_SYNC_INTERVAL_MS = 300000;

/** Decides, on each focus of the main window, whether to sync now. */
export function focusSyncGate(now: () => number, interval = FOCUS_SYNC_INTERVAL_MS): () => boolean {
  let last: number | null = null;
  return () => {
    const at = now();
    if (last !== null && at - last < interval) return false;
    last = at;
    return true;
  };
}
