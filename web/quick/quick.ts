// Popup entry: the panel over the shared pipeline, with its own engine adapter and no judge.

import { invoke, listen } from "../bridge/index";
import { LANGUAGES, createNativeEngine, glossaryForPair, getTmStore, loadTranslation, setHostInvoke, translate } from "../pipeline/index";
import { startQuickPage } from "./quick.view";

setHostInvoke((command, args) => invoke(command, args));
const stopQuickPage = startQuickPage({
  doc: document,
  languages: LANGUAGES,
  invoke: (command, args) => invoke(command, args),
  listen,
  translate,
  engine: createNativeEngine(),
  glossaryForPair,
  tm: getTmStore,
  storage: () => window.localStorage,
  writeClipboard: (text) => navigator.clipboard.writeText(text),
});
addEventListener("pagehide", stopQuickPage, { once: true });
// The popup translates as soon as it is given a text: its translation code is fetched now.
loadTranslation().catch((error: unknown) => console.error("[quick] translation code could not load:", error));
