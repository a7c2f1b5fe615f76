// One account client and one sync engine per page, over the host's relay and token store.

import { AccountClient, clientIdentifier, type TokenStore } from "./account";
import { glossarySyncAdapter, historySyncAdapter } from "./adapters";
import { IdbSyncKeyStore } from "./key-store";
import { accountTokenDelete, accountTokenGet, accountTokenSet } from "../bridge/commands";
import { createNetFetch, type InvokeFn } from "./relay";
import { siteOrigin } from "../ui/site";
import { pageStorage } from "../ui/storage";
import { SyncEngine } from "./sync-engine";

export interface AccountServices {
  account: AccountClient;
  engine: SyncEngine;
}

/** The token operations of the host; the token itself is never logged. */
export function hostTokenStore(invoke: InvokeFn): TokenStore {
  return {
    get: async () => {
      const token = await accountTokenGet(invoke);
      return typeof token === "string" && token !== "" ? token : null;
    },
    set: async (token) => {
      await accountTokenSet(invoke, token);
    },
    remove: async () => {
      await accountTokenDelete(invoke);
    },
  };
}

let services: AccountServices | null = null;

export function accountServices(invoke: InvokeFn, platform = ""): AccountServices {
  if (services) return services;
  const storage = pageStorage();
  const account = new AccountClient({
    baseUrl: siteOrigin(),
    fetchFn: createNetFetch(invoke),
    storage,
    tokens: hostTokenStore(invoke),
    client: clientIdentifier(platform),
  });
  const engine = new SyncEngine({
    adapters: [historySyncAdapter(), glossarySyncAdapter()],
    keys: new IdbSyncKeyStore(),
    storage,
    fetchFn: (url, options) => account.fetch(url, options),
    baseUrl: siteOrigin(),
  });
  services = { account, engine };
  void account.load();
  return services;
}
