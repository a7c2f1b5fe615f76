// @vitest-environment jsdom
// Every mount's dispose: each view is mounted as the page mounts it (with its late parts drawn:
// list rows, offer bars, panels), disposed, and then every event it listened to is sent again.
// None may reach it, and no host subscription it made may stay.
import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";

// The host events subscribed and not yet unlistened.
const host = vi.hoisted(() => {
  const live: string[] = [];
  const listen = (event: string) => {
    live.push(event);
    return () => void live.splice(live.indexOf(event), 1);
  };
  return { live, listen };
});

vi.mock("../bridge/index", () => ({
  // Host commands stay unanswered: a disposed view must not depend on what they bring.
  invoke: () => new Promise(() => undefined),
  listen: host.listen,
}));

import { putGlossaryEntry, type SentenceResult } from "../pipeline/index";
import { recordListeners, type ListenerLedger } from "../ui/listener-ledger.fixture";
import { engineTabArgs } from "../ui/tabs.view";
import { MAIN_TEMPLATE } from "./templates";
import { createShell } from "./shell.view";
import { installDropRouter } from "./drop.view";
import { mountGlossaryView } from "../library/glossary.view";
import { mountHistoryView } from "../library/history.view";
import { addHistory } from "../pipeline/stores/history-store";
import { createSettingsView } from "../settings/settings.view";
import { createDocumentsTab } from "../documents/documents-tab.view";
import { mountPicturesView } from "../documents/pictures-tab.view";
import { mountPdfView } from "../documents/pdf-tab.view";
import { mountSubtitlesView } from "../media/subtitles/subtitles.view";
import { mountDubView } from "../media/dub/dub-tab.view";
import type { SpeechService } from "../media/speech/speech";
import { wireInstallScreen } from "../install/install-screen.view";
import { syncOnFocus } from "../sync/focus-sync.view";
import { startQuickPage } from "../quick/quick.view";
import { startPicker } from "../picker/picker.view";
import { initVoiceInput } from "../translate/voice-input.view";
import { createLiveTermEditor } from "../translate/live-terms.view";
import { initTopicPicker } from "../translate/topics/topics.view";

const ARGS = engineTabArgs("best");
const unanswered = () => new Promise<never>(() => undefined);
const speech = {
  preferredKey: () => "tiny",
  canTranscribeFiles: () => true,
  speechModelState: async () => "installed",
  installSpeechModel: unanswered,
  transcribeFile: unanswered,
  startRecording: unanswered,
} as unknown as SpeechService;
const sentence = (index: number, text: string): SentenceResult => ({ index, source: `s${index}`, text, engine: "apertium", fromCache: false, warnings: [] });

const page = (markup = MAIN_TEMPLATE) => {
  document.body.innerHTML = `<div id="app">${markup}</div>`;
};
const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const shown = (test: () => unknown) => vi.waitFor(() => expect(test()).toBeTruthy());

// Each mount hands back its dispose once its late parts are drawn; then the host events it
// listens to.
const MOUNTS: [string, () => (() => void) | Promise<() => void>, string[]?][] = [
  ["shell with its palette", () => {
    page();
    const shell = createShell({ inits: {}, commands: () => [], onShowTranslate: () => undefined });
    shell.palette.open();
    return shell.dispose;
  }],
  ["drop router", () => installDropRouter({ onFile: () => undefined, onUnknown: () => undefined })],
  ["install screen", () => {
    page();
    return wireInstallScreen({ doc: document }).dispose;
  }, ["engine-install-progress"]],
  ["focus sync", () => syncOnFocus(() => undefined)],
  ["Glossary tab", async () => {
    page();
    await putGlossaryEntry({ term: "bank", translation: "orilla" });
    const view = mountGlossaryView(document);
    await shown(() => byId("gls-list").querySelector("button"));
    return view.dispose;
  }],
  ["History tab", async () => {
    page();
    await addHistory({ source: "eng_Latn", target: "spa_Latn", sourceText: "Hello", resultText: "Hola" });
    const view = mountHistoryView({ doc: document, onRestore: () => undefined });
    await shown(() => byId("hist-list").querySelector("button"));
    return view.dispose;
  }],
  ["Settings tab with its account panel", () => {
    page();
    const account = { refresh: () => undefined, dispose: vi.fn() };
    const view = createSettingsView({ doc: document, onUninstalled: () => undefined, mountAccount: () => account });
    return () => {
      view.dispose();
      expect(account.dispose).toHaveBeenCalledOnce();
    };
  }],
  ["Documents tab", () => (page(), createDocumentsTab(ARGS, document, unanswered).dispose!)],
  ["Pictures tab", () => (page(), mountPicturesView(ARGS, document, unanswered).dispose!)],
  ["PDF tab", () => (page(), mountPdfView(ARGS, document).dispose!)],
  ["Subtitles tab", () => (page(), mountSubtitlesView({ ...ARGS, doc: document, speech })!.dispose!)],
  ["Dub tab", () => {
    page();
    const offlineContext = () => ({}) as never;
    return mountDubView({ ...ARGS, speech, offlineContext, loadTts: unanswered, decodeAudio: unanswered }, document).dispose!;
  }],
  ["voice input", async () => {
    page();
    const voice = await initVoiceInput({
      doc: document,
      support: { canRecordVoice: true, preferredModel: { key: "tiny", approxMB: 40, uiLabel: "Tiny" } },
      speech: async () => speech,
      showError: () => undefined,
      runTranslation: () => undefined,
    });
    return voice!.dispose;
  }],
  ["live term editor with its open panel", () => {
    page();
    const editor = createLiveTermEditor([], { panel: byId("live-terms"), onSaveEverywhere: () => undefined });
    editor.observe(sentence(0, "Die Bank ist zu."));
    const done = editor.renderDone(0, "Die Bank ist zu.");
    byId("result").append(done);
    done.click();
    expect(byId("live-terms").hidden).toBe(false);
    return editor.dispose;
  }],
  ["topic picker with its offer bar", async () => {
    page();
    const picker = initTopicPicker({
      select: byId("topic"),
      bar: byId("topic-ask"),
      pair: () => ({ source: "eng_Latn", target: "spa_Latn" }),
      store: { get: async () => undefined, save: async () => undefined },
    });
    const select = byId<HTMLSelectElement>("topic");
    select.value = select.options[1].value;
    select.dispatchEvent(new Event("change"));
    await shown(() => byId("topic-ask").querySelector("button"));
    return picker.dispose;
  }],
  ["quick popup", () => {
    page('<div id="quick"></div>');
    return startQuickPage({
      doc: document,
      languages: [{ flores: "spa_Latn", nameEn: "Spanish" }],
      invoke: unanswered,
      listen: host.listen,
      translate: unanswered,
      engine: {} as never,
      glossaryForPair: async () => [],
      tm: () => ({}) as never,
      storage: () => undefined,
      writeClipboard: async () => undefined,
    });
  }, ["quick-text"]],
  ["region picker", () => {
    page('<canvas id="shot"></canvas>');
    // jsdom draws on no canvas; the picker then only listens.
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    return startPicker({ doc: document, win: window, invoke: unanswered });
  }],
];

describe("a disposed view", () => {
  let ledger: ListenerLedger | undefined;
  afterEach(() => {
    ledger?.stop();
    host.live.length = 0;
    vi.restoreAllMocks();
  });

  it.each(MOUNTS)("%s hears none of its events and keeps no host subscription", async (_name, mount, subscribes = []) => {
    ledger = recordListeners();
    const dispose = await mount();
    expect(ledger.added).toBeGreaterThan(0);
    expect(host.live).toEqual(subscribes);
    dispose();
    expect(ledger.dispatchAll()).toEqual([]);
    expect(host.live).toEqual([]);
  });
});
