// Wires the account panel and the focus sync to the host, the account services and the
// local stores of this page.

import { openExternal } from "../bridge/commands";
import { invoke } from "../bridge/index";
import { clearGlossary, clearUnpinnedHistory, listGlossary, listHistory } from "../pipeline";
import { mountAccountPanel } from "./account-panel.view";
import { accountServices, type AccountServices } from "./services";

const hostInvoke = (command: string, args: Record<string, unknown>) => invoke(command, args);

export function pageAccountServices(): AccountServices {
  return accountServices(hostInvoke, globalThis.navigator?.platform ?? "");
}

const count = async (read: () => Promise<unknown[]>) => {
  try {
    return (await read()).length;
  } catch {
    return 0;
  }
};

export function mountAccountSettings(container: HTMLElement, onSynced?: () => void): { refresh(): Promise<void>; dispose(): void } {
  const { account, engine } = pageAccountServices();
  return mountAccountPanel(container, {
    account,
    engine,
    onSynced,
    openUrl: (url) => void openExternal(invoke, url).catch(() => undefined),
    deviceData: {
      count: async () => ({ glossary: await count(listGlossary), history: await count(() => listHistory(10000)) }),
      clear: async () => {
        await Promise.all([clearGlossary(), clearUnpinnedHistory()]);
      },
    },
  });
}
