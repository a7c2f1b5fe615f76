// Syncs when the main window comes to the front, at most every five minutes; failures wait
// for the next focus. The account and sync code loads on the first focus, not with the page.

import { focusSyncGate } from "./focus-gate";
import type { AccountServices } from "./services";

/** Returns the function that stops syncing on focus. */
export function syncOnFocus(onSynced: () => void, win: Window = window): () => void {
  let services: Promise<AccountServices> | undefined;
  const due = focusSyncGate(() => Date.now());
  const listening = new AbortController();
  win.addEventListener("focus", () => {
    void (async () => {
      services ??= import("./account-settings.view").then((page) => page.pageAccountServices());
      const { account, engine } = await services;
      await account.load();
      if (account.token() === null || !engine.enabled() || !due()) return;
      try {
        await engine.syncAll();
        onSynced();
      } catch {
        // a locked or failed sync waits for the next focus or "Sync now"
      }
    })();
  }, { signal: listening.signal });
  return () => listening.abort();
}
