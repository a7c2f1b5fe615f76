// Main window start-up. Each step runs on its own, so a failing one (blocked storage, a
// missing host) leaves the rest of the window working instead of a blank page.

// First, so the engine's state is asked for before the other modules are evaluated.
import { ocrCapture } from "../bridge/commands";
import { onEngineDaemonState, onHotkeyTranslate, onOcrError, onOcrTranslate } from "../bridge/events";
import { startupEngineStatus } from "./startup-status.view";
import { invoke, listen } from "../bridge/index";
import { wireInstallScreen, type InstallScreen } from "../install/install-screen.view";
import { loadTranslation, setHostInvoke } from "../pipeline/index";
import { installDropRouter, unknownFileMessage } from "./drop.view";
import { SOFTWARE_COMPOSITING_CLASS, compositesInSoftware } from "../ui/compositing";
import { describeTranslationError, errorMessage } from "../ui/errors";
import { loadTheme } from "../ui/prefs";
import { applyTheme } from "../ui/prefs.view";
import { markFirstPaint, markStep } from "./first-paint.view";
import { createShell, type Shell, type TabInit } from "./shell.view";
import { byId } from "../ui/dom.view";
import { engineTabArgs } from "../ui/tabs.view";
import { MAIN_TEMPLATE } from "./templates";
import { RUN_TIER, createTranslateTab, fillTranslatePickers, type TranslateTab } from "../translate/translate-tab.view";
import { syncOnFocus } from "../sync/focus-sync.view";
import { pageVoiceSupport } from "../media/speech/speech-support.view";
import { initVoiceInput } from "../translate/voice-input.view";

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

/** A module loaded on demand; once loaded, it is at hand without waiting. */
interface LazyCode<T> {
  loaded(): T | undefined;
  load(): Promise<T>;
}

function lazyCode<T>(importer: () => Promise<T>): LazyCode<T> {
  let code: T | undefined;
  let loading: Promise<T> | undefined;
  return {
    loaded: () => code,
    load: () =>
      (loading ??= importer().then(
        (module) => (code = module),
        (error: unknown) => {
          loading = undefined;
          throw error;
        },
      )),
  };
}

// The speech service: voice input asks for it after the first frame, the Dub tab when it mounts.
const SPEECH_CODE = lazyCode(() => import("../media/speech/speech-service.view"));

// Only the Translate tab is needed for the first frame: each other tab's code is loaded when
// it is first shown or once the window has painted (`loadLaterCode`), whichever comes first.
const TAB_CODE = {
  glossary: lazyCode(() => import("../library/glossary.view")),
  history: lazyCode(() => import("../library/history.view")),
  settings: lazyCode(() => Promise.all([import("../settings/settings.view"), import("../sync/account-settings.view")])),
  docs: lazyCode(() => import("../documents/documents-tab.view")),
  pics: lazyCode(() => import("../documents/pictures-tab.view")),
  pdf: lazyCode(() => import("../documents/pdf-tab.view")),
  batch: lazyCode(() => import("../documents/batch-tab.view")),
  subs: lazyCode(() => import("../media/subtitles/subtitles.view")),
  dub: lazyCode(() =>
    Promise.all([
      import("../media/dub/dub-tab.view"),
      import("../media/voices/voice-service.view"),
      SPEECH_CODE.load(),
    ]),
  ),
};

/** Resolves when the page is next idle (at the latest a little later). */
function idle(view: Window): Promise<void> {
  return new Promise((resolve) => {
    if (typeof view.requestIdleCallback === "function") view.requestIdleCallback(() => resolve(), { timeout: 200 });
    else view.setTimeout(resolve);
  });
}

// The translation code, then each tab's. A failure here is only logged: the code is asked for
// again when it is used, and a translation code that still cannot load fails that run.
async function loadLaterCode(): Promise<void> {
  try {
    await loadTranslation();
  } catch (error) {
    console.error("[main] translation code could not load:", error);
  }
  for (const code of Object.values(TAB_CODE)) {
    try {
      await code.load();
    } catch (error) {
      console.error("[main] tab code could not load:", error);
    }
  }
}

/** Mounts at once when the code is loaded (as every tab is soon after the first paint). */
function mountWith<T>(code: LazyCode<T>, mount: (module: T) => ReturnType<TabInit>): ReturnType<TabInit> {
  const loaded = code.loaded();
  return loaded ? mount(loaded) : code.load().then(mount);
}

// The translating tabs get `engineTabArgs(RUN_TIER)`.
function tabInits(doc: Document, parts: { tab(): TranslateTab | undefined; shell(): Shell | undefined; install(): InstallScreen | undefined }): Partial<Record<string, TabInit>> {
  return {
    glossary: () => mountWith(TAB_CODE.glossary, (code) => code.mountGlossaryView(doc)),
    history: () =>
      mountWith(TAB_CODE.history, (code) =>
        code.mountHistoryView({
          doc,
          onRestore: (entry) => {
            parts.shell()?.showTab("translate");
            const tab = parts.tab();
            tab?.setLanguages(entry.source, entry.target);
            tab?.setInput(entry.sourceText);
            tab?.setResult(entry.resultText);
          },
        }),
      ),
    settings: () =>
      mountWith(TAB_CODE.settings, ([{ createSettingsView }, { mountAccountSettings }]) =>
        createSettingsView({ doc, onUninstalled: () => parts.install()?.showInstallScreen(), mountAccount: mountAccountSettings }),
      ),
    docs: () => mountWith(TAB_CODE.docs, (code) => code.createDocumentsTab(engineTabArgs(RUN_TIER))),
    pics: () => mountWith(TAB_CODE.pics, (code) => code.mountPicturesView(engineTabArgs(RUN_TIER))),
    pdf: () => mountWith(TAB_CODE.pdf, (code) => code.mountPdfView(engineTabArgs(RUN_TIER))),
    batch: () => mountWith(TAB_CODE.batch, (code) => code.mountBatchView(engineTabArgs(RUN_TIER))),
    subs: () => mountWith(TAB_CODE.subs, (code) => code.mountSubtitlesView(engineTabArgs(RUN_TIER))),
    dub: () =>
      mountWith(TAB_CODE.dub, ([{ decodeMediaAudio, mountDubView }, { loadNeuralTts }, { speechService }]) =>
        mountDubView({
          ...engineTabArgs(RUN_TIER),
          speech: speechService(),
          loadTts: loadNeuralTts,
          decodeAudio: decodeMediaAudio,
        }),
      ),
  };
}

export function startMainPage(doc: Document = document): void {
  markStep("main-start");
  let tab: TranslateTab | undefined;
  let shell: Shell | undefined;
  let install: InstallScreen | undefined;
  let painted: Promise<void> = Promise.resolve();
  const win = doc.defaultView ?? window;

  // What start-up mounts is ended with the page; what mounts after the page has ended (voice
  // input is still waiting for its service) is ended at once.
  const disposes: (() => void)[] = [];
  let ended = false;
  const keep = (dispose: () => void) => {
    if (ended) dispose();
    else disposes.push(dispose);
  };
  win.addEventListener("pagehide", () => {
    ended = true;
    for (const dispose of disposes.splice(0)) step("dispose", dispose);
  }, { once: true });

  // The host hides this window, shows the picker and answers with ocr-translate or ocr-error.
  const startScreenScan = async () => {
    try {
      await ocrCapture(invoke);
    } catch (error) {
      console.error("[ocr] capture failed:", error);
      tab?.showError(describeTranslationError(errorMessage(error)));
    }
  };

  step("host bridge", () => setHostInvoke((command, args) => invoke(command, args)));

  step("template", () => {
    byId(doc, "app").innerHTML = MAIN_TEMPLATE;
  });

  step("language pickers", () => fillTranslatePickers(doc));
  step("theme", () => applyTheme(loadTheme(), doc.documentElement));
  step("motion", () => {
    if (compositesInSoftware()) doc.documentElement.classList.add(SOFTWARE_COMPOSITING_CLASS);
  });
  step("translate tab", () => {
    tab = createTranslateTab(doc);
    keep(tab.dispose);
  });

  step("tabs", () => {
    shell = createShell({
      doc,
      inits: tabInits(doc, { tab: () => tab, shell: () => shell, install: () => install }),
      commands: () => [
        {
          id: "ocr:screen",
          label: "Scan the screen",
          keywords: "ocr screenshot capture region read",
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
    keep(shell.dispose);
  });

  step("scan button", () => {
    const button = doc.getElementById("ocr-btn");
    if (!button) return;
    button.hidden = false;
    const listening = new AbortController();
    button.addEventListener("click", () => void startScreenScan(), { signal: listening.signal });
    keep(() => listening.abort());
  });

  step("drop router", () => {
    keep(installDropRouter(
      {
        onFile: (name, file) => shell?.openFileInTab(name, file),
        onUnknown: (fileName) => {
          shell?.showTab("translate");
          tab?.showError(unknownFileMessage(fileName));
        },
      },
      win,
    ));
  });

  // Registered once for the life of the page; none of them changes the shown tab.
  step("engine-daemon-state", () => keep(onEngineDaemonState(listen, (payload) => tab?.onDaemonState(payload))));
  step("hotkey-translate", () => keep(onHotkeyTranslate(listen, (payload) => tab?.onHotkeyText(payload))));
  step("ocr-translate", () => keep(onOcrTranslate(listen, (payload) => tab?.onOcrText(payload))));
  step("focus sync", () => keep(syncOnFocus(() => undefined, win)));
  step("ocr-error", () => keep(onOcrError(listen, (payload) => tab?.onOcrError(payload))));

  step("first paint mark", () => {
    painted = markFirstPaint(doc);
  });
  step("later code", () => void painted.then(() => idle(win)).then(() => loadLaterCode()));
  step("install screen", () => {
    install = wireInstallScreen({ doc, showError: (text) => tab?.showError(text), painted });
    keep(install.dispose);
  });
  markStep("started");
  // Chooses between the install screen and the main interface; not awaited. Without the
  // install screen the main interface still opens.
  step("engine check", () => {
    if (install) void install.checkEngineAtStartup(startupEngineStatus);
    else {
      startupEngineStatus.catch(() => undefined);
      doc.getElementById("main-ui")?.classList.add("visible");
    }
  });
  // Last: the button is drawn with the first frame; the speech service, and with it whether
  // the speech model is installed, comes after that frame.
  step("voice input", () => {
    void initVoiceInput({
      doc,
      support: pageVoiceSupport(),
      speech: () => painted.then(() => SPEECH_CODE.load()).then(({ speechService }) => speechService()),
      showError: (text) => tab?.showError(text),
      runTranslation: () => void tab?.runTranslation(),
    })
      .then((voice) => voice && keep(voice.dispose))
      .catch((error) => console.error("[stt] voice input could not start:", error));
  });
}

startMainPage();
