// Main window start-up. Each step runs on its own, so a failing one (blocked storage, a
// missing host) leaves the rest of the window working instead of a blank page.

import { invoke, listen } from "../bridge/index";
import { wireInstallScreen, type InstallScreen } from "../install/install-screen.view";
import { setHostInvoke } from "../pipeline/index";
import { installDropRouter, unknownFileMessage } from "./drop.view";
import { describeTranslationError, errorMessage } from "./errors";
import { loadTheme } from "./prefs";
import { applyTheme } from "./prefs.view";
import { markFirstPaint } from "./first-paint.view";
import { createShell, engineTabArgs, type Shell, type TabInit } from "./shell.view";
import { MAIN_TEMPLATE } from "./templates";
import { RUN_TIER, createTranslateTab, fillTranslatePickers, type TranslateTab } from "./translate-tab.view";
import { mountGlossaryView } from "./glossary.view";
import { mountHistoryView } from "./history.view";
import { createSettingsView } from "./settings.view";
import { mountAccountSettings, syncOnFocus } from "../sync/account-settings.view";
import { createDocumentsTab } from "../documents/documents-tab.view";
import { mountBatchView } from "../documents/batch-tab.view";
import { mountPdfView } from "../documents/pdf-tab.view";
import { mountPicturesView } from "../documents/pictures-tab.view";
import { mountSubtitlesView } from "../media/subtitles/subtitles.view";
import { speechService } from "../media/speech/speech-service.view";
import { decodeMediaAudio, mountDubView } from "../media/dub/dub-tab.view";
import { offlineContextFactory } from "../media/dub/mix";
import { loadNeuralTts } from "../media/voices/voice-service.view";
import { initVoiceInput } from "./voice-input.view";

function step(name: string, work: () => void): void {
  try {
    work();
  } catch (error) {
    try {
      console.error(`[main] start-up step "${name}" failed:`, error);
    } catch {
      // nothing more to do
    }
  }
}

// The other tabs join this table as they are built; the translating tabs get
// `engineTabArgs(RUN_TIER)`.
function tabInits(doc: Document, parts: { tab(): TranslateTab | undefined; shell(): Shell | undefined; install(): InstallScreen | undefined }): Partial<Record<string, TabInit>> {
  return {
    glossary: () => mountGlossaryView(doc),
    history: () =>
      mountHistoryView({
        doc,
        onRestore: (entry) => {
          parts.shell()?.showTab("translate");
          const tab = parts.tab();
          tab?.setLanguages(entry.source, entry.target);
          tab?.setInput(entry.sourceText);
          tab?.setResult(entry.resultText);
        },
      }),
    settings: () =>
      createSettingsView({ doc, onUninstalled: () => parts.install()?.showInstallScreen(), mountAccount: mountAccountSettings }),
    docs: () => createDocumentsTab(engineTabArgs(RUN_TIER)),
    pics: () => mountPicturesView(engineTabArgs(RUN_TIER)),
    pdf: () => mountPdfView(engineTabArgs(RUN_TIER)),
    batch: () => mountBatchView(engineTabArgs(RUN_TIER)),
    subs: () => mountSubtitlesView(engineTabArgs(RUN_TIER)),
    dub: () =>
      mountDubView({
        ...engineTabArgs(RUN_TIER),
        speech: speechService(),
        loadTts: loadNeuralTts,
        decodeAudio: decodeMediaAudio,
        offlineContext: offlineContextFactory(),
      }),
  };
}

export function startMainPage(doc: Document = document): void {
  let tab: TranslateTab | undefined;
  let shell: Shell | undefined;
  let install: InstallScreen | undefined;

  // The host hides this window, shows the picker and answers with ocr-translate or ocr-error.
  const startScreenScan = async () => {
    try {
      await invoke("ocr_capture");
    } catch (error) {
      console.error("[ocr] capture failed:", error);
      tab?.showError(describeTranslationError(errorMessage(error)));
    }
  };

  step("host bridge", () => setHostInvoke((command, args) => invoke(command, args)));

  step("template", () => {
    const app = doc.getElementById("app");
    if (!app) throw new Error("the page has no #app");
    app.innerHTML = MAIN_TEMPLATE;
  });

  step("language pickers", () => fillTranslatePickers(doc));
  step("theme", () => applyTheme(loadTheme(), doc.documentElement));
  step("translate tab", () => {
    tab = createTranslateTab(doc);
  });

  step("tabs", () => {
    shell = createShell({
      doc,
      inits: tabInits(doc, { tab: () => tab, shell: () => shell, install: () => install }),
      commands: () => [
        {
          id: "ocr:screen",
          label: "Scan the screen",
          hint: "Ctrl+Shift+S",
          run: () => void startScreenScan(),
        },
        {
          id: "swap",
          label: "Swap the languages",
          keywords: "reverse source target",
          run: () => doc.getElementById("swap")?.click(),
        },
      ],
      onShowTranslate: () => tab?.focusInput(),
    });
  });

  step("scan button", () => {
    const button = doc.getElementById("ocr-btn");
    if (!button) return;
    button.hidden = false;
    button.addEventListener("click", () => void startScreenScan());
  });

  step("drop router", () => {
    installDropRouter(
      {
        onFile: (name, file) => shell?.openFileInTab(name, file),
        onUnknown: (fileName) => {
          shell?.showTab("translate");
          tab?.showError(unknownFileMessage(fileName));
        },
      },
      doc.defaultView ?? window,
    );
  });

  // Registered once for the life of the page; none of them changes the shown tab.
  step("engine-daemon-state", () => listen("engine-daemon-state", (payload) => tab?.onDaemonState(payload)));
  step("hotkey-translate", () => listen("hotkey-translate", (payload) => tab?.onHotkeyText(payload)));
  step("ocr-translate", () => listen("ocr-translate", (payload) => tab?.onOcrText(payload)));
  step("focus sync", () => syncOnFocus(() => undefined, doc.defaultView ?? window));
  step("ocr-error", () => listen("ocr-error", (payload) => tab?.onOcrError(payload)));

  step("install screen", () => {
    install = wireInstallScreen({ doc, showError: (text) => tab?.showError(text) });
  });
  step("first paint mark", () => markFirstPaint(doc));
  // Chooses between the install screen and the main interface; not awaited. Without the
  // install screen the main interface still opens.
  step("engine check", () => {
    if (install) void install.checkEngineAtStartup();
    else doc.getElementById("main-ui")?.classList.add("visible");
  });
  // Last: it waits for the storage to tell whether the speech model is installed.
  step("voice input", () => {
    void initVoiceInput({
      doc,
      speech: speechService(),
      showError: (text) => tab?.showError(text),
      runTranslation: () => void tab?.runTranslation(),
    }).catch((error) => console.error("[stt] voice input could not start:", error));
  });
}

startMainPage();
