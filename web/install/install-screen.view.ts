// The install screen and the start-up choice between it and the main interface. It drives
// engine_install and engine_cancel_install, draws engine-install-progress as a bar and a
// label, and fetches a missing checker in the background once the app is usable.

import { engineCancelInstall, engineEnsureJudge, engineInstall, engineStatus } from "../bridge/commands";
import { onEngineInstallProgress } from "../bridge/events";
import { invoke, listen } from "../bridge/index";
import { errorMessage, explainDownloadError } from "../ui/errors";
import { probeJudge } from "../pipeline/index";
import {
  CANCEL_LABEL,
  DEFAULT_PACK_BYTES,
  STOPPING_LABEL,
  UNSUPPORTED_TEXT,
  InstallEta,
  barPercent,
  installFailure,
  installPitch,
  namesJudge,
  packSizes,
  pitchText,
  progressLabel,
  readProgress,
  startupScreen,
  statusSizes,
  type PackSizes,
  type StartupStatus,
} from "./install-logic";

export type InstallState =
  | "offer"
  | "downloading"
  | "stopping"
  | "paused"
  | "failed-disk"
  | "failed"
  | "installed"
  | "unsupported";

export interface InstallScreenOptions {
  doc?: Document;
  /** Milliseconds from a monotonic clock, for the time estimate. */
  clock?: () => number;
  /** Shows a line in the Translate tab's error line. */
  showError?: (text: string) => void;
  /** Settles once the shown screen has painted; the checker's probe starts the engine, so it waits. */
  painted?: Promise<void>;
}

export interface InstallScreen {
  /** Shows the install screen or the main interface; run once per page load. */
  /** `asked`: an `engine_status` call the page already made, answered instead of a new one. */
  checkEngineAtStartup(asked?: Promise<unknown>): Promise<void>;
  installEngine(): Promise<void>;
  cancelInstall(): void;
  onInstallProgress(payload: unknown): void;
  /** Back to the install screen after the pack was removed, as the last install left it. */
  showInstallScreen(): void;
  readonly state: InstallState;
  dispose(): void;
}

function monotonicClock(): () => number {
  return typeof performance !== "undefined" ? () => performance.now() : () => Date.now();
}

function required<T extends HTMLElement>(doc: Document, id: string): T {
  const element = doc.getElementById(id);
  if (!element) throw new Error(`the install screen needs #${id}`);
  return element as T;
}

export function wireInstallScreen(options: InstallScreenOptions = {}): InstallScreen {
  const doc = options.doc ?? document;
  const screen = required(doc, "install");
  const mainUi = required(doc, "main-ui");
  const button = required<HTMLButtonElement>(doc, "install-btn");
  const cancel = required<HTMLButtonElement>(doc, "install-cancel");
  const wrap = required(doc, "progress-wrap");
  const bar = required(doc, "progress-bar");
  const label = required(doc, "progress-label");
  const errorLine = required(doc, "install-error");
  const pitchElement = doc.getElementById("install-pitch");
  const title = screen.querySelector("h2");

  const eta = new InstallEta(options.clock ?? monotonicClock());
  const showError =
    options.showError ??
    ((text: string) => {
      const line = doc.getElementById("error");
      if (!line) return;
      line.textContent = text;
      line.classList.add("visible");
    });

  let state: InstallState = "offer";
  let sizes: PackSizes = packSizes(DEFAULT_PACK_BYTES.model, DEFAULT_PACK_BYTES.judge);
  const pitch = installPitch(sizes);
  if (title) title.textContent = pitch.title;
  if (pitchElement) pitchElement.textContent = pitchText(pitch);
  button.textContent = pitch.button;
  cancel.textContent = CANCEL_LABEL;

  const showMain = () => {
    screen.classList.remove("visible");
    mainUi.classList.add("visible");
    doc.getElementById("input")?.focus();
  };

  const onInstallProgress = (payload: unknown) => {
    const event = readProgress(payload);
    bar.style.width = `${barPercent(event.received, event.total)}%`;
    const estimate = eta.estimate(event.stage, event.received, event.total);
    label.textContent = progressLabel(event, sizes, estimate);
  };

  const installEngine = async () => {
    if (state === "downloading" || state === "stopping" || state === "installed" || state === "unsupported") return;
    state = "downloading";
    button.disabled = true;
    cancel.hidden = false;
    cancel.disabled = false;
    cancel.textContent = CANCEL_LABEL;
    wrap.classList.add("visible");
    errorLine.textContent = "";
    eta.reset();
    try {
      await engineInstall(invoke);
      state = "installed";
      showMain();
    } catch (error) {
      const message = errorMessage(error);
      const shown = installFailure(message, explainDownloadError);
      state = shown.state;
      errorLine.textContent = shown.errorLine;
      button.textContent = shown.button;
      if (shown.state === "paused") label.textContent = shown.progressLabel;
      if (shown.state === "failed") console.error(`[install] failed: ${message}`);
      button.disabled = false;
    } finally {
      cancel.hidden = true;
    }
  };

  const cancelInstall = () => {
    if (state !== "downloading") return;
    state = "stopping";
    cancel.disabled = true;
    cancel.textContent = STOPPING_LABEL;
    // The install's own answer ("cancelled") tells how it ended.
    engineCancelInstall(invoke).catch(() => undefined);
  };

  const fetchCheckerQuietly = () => {
    engineEnsureJudge(invoke).then(
      (answer) => {
        if (namesJudge(answer)) void probeJudge();
      },
      () => undefined,
    );
  };

  const checkEngineAtStartup = async (asked?: Promise<unknown>) => {
    let status: StartupStatus | null;
    try {
      status = (await (asked ?? engineStatus(invoke))) as StartupStatus | null;
    } catch (error) {
      mainUi.classList.add("visible");
      showError(`engine bridge unavailable: ${errorMessage(error)}`);
      return;
    }
    const reported = statusSizes(status);
    if (reported) {
      sizes = reported;
      if (pitchElement) pitchElement.textContent = pitchText(installPitch(sizes));
    }
    switch (startupScreen(status)) {
      case "main":
        state = "installed";
        showMain();
        await options.painted;
        await probeJudge();
        if (!namesJudge(status)) fetchCheckerQuietly();
        return;
      case "offer":
        state = "offer";
        screen.classList.add("visible");
        return;
      case "unsupported":
        state = "unsupported";
        screen.classList.add("visible");
        button.hidden = true;
        errorLine.textContent = UNSUPPORTED_TEXT;
        return;
    }
  };

  const showInstallScreen = () => {
    state = "offer";
    button.disabled = false;
    mainUi.classList.remove("visible");
    screen.classList.add("visible");
  };

  const listening = new AbortController();
  const { signal } = listening;
  button.addEventListener("click", () => void installEngine(), { signal });
  cancel.addEventListener("click", cancelInstall, { signal });
  const unlisten = onEngineInstallProgress(listen, onInstallProgress);

  return {
    checkEngineAtStartup,
    installEngine,
    cancelInstall,
    onInstallProgress,
    showInstallScreen,
    get state() {
      return state;
    },
    dispose() {
      listening.abort();
      unlisten();
    },
  };
}
