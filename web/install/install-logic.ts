// What the install screen says and decides, without page elements: pack sizes and the pitch,
// the progress label and its time estimate, the screen a start-up status leads to, and how a
// failed install is shown.

/** Shown until the host's status states the real sizes. */
export const DEFAULT_PACK_BYTES = Object.freeze({ model: 1405763008, judge: 124835104 });

export const SUPPORTED_PLATFORMS: readonly string[] = Object.freeze(["win-x64", "linux-x64", "macos-arm64", "macos-x64"]);

export const INSTALL_BUTTON_LABEL = "Download & install";
export const CONTINUE_BUTTON_LABEL = "Continue download";
export const CANCEL_LABEL = "Cancel";
export const STOPPING_LABEL = "Stopping…";
export const PAUSED_LABEL = "Paused — what is downloaded is kept.";
export const UNSUPPORTED_TEXT = `The native engine has no binary for this platform yet (${SUPPORTED_PLATFORMS.join(", ")} only).`;

export interface PackSizes {
  total: string;
  pack: string;
  checker: string;
}

export interface InstallPitch {
  title: string;
  size: string;
  after: string;
  during: string;
  button: string;
}

/** Decimal megabytes; from 1000 MB on, gigabytes with one decimal. */
export function formatDownloadSize(bytes: number): string {
  const megabytes = Math.round(bytes / 1000000);
  if (megabytes < 1000) return `${megabytes} MB`;
  // Rounded on the whole megabytes, so a half always goes up (toFixed alone would not).
  return `${(Math.round(megabytes / 100) / 10).toFixed(1)} GB`;
}

export function packSizes(modelBytes: number, checkerBytes: number): PackSizes {
  return {
    total: formatDownloadSize(modelBytes + checkerBytes),
    pack: formatDownloadSize(modelBytes),
    checker: formatDownloadSize(checkerBytes),
  };
}

export function installPitch(sizes: PackSizes): InstallPitch {
  return {
    title: "Parlowen needs its on-device language pack",
    size: `A one-time download of about ${sizes.total} — the language pack (${sizes.pack}) and its checker (${sizes.checker}).`,
    after: "After it, every translation runs on this machine — nothing you translate leaves it, and it works offline.",
    during: "Cancel keeps what is downloaded, and Download picks up where it stopped.",
    button: INSTALL_BUTTON_LABEL,
  };
}

/** The paragraph under the title. */
export function pitchText(pitch: InstallPitch): string {
  return `${pitch.size} ${pitch.after} ${pitch.during}`;
}

/** The fields of the host's status the start-up check reads; anything may be missing. */
export interface StartupStatus {
  platformSupported?: unknown;
  cli?: unknown;
  model?: unknown;
  judge?: unknown;
  modelBytes?: unknown;
  judgeBytes?: unknown;
}

const names = (value: unknown): boolean => typeof value === "string" && value.length > 0;
const isCount = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function namesJudge(status: unknown): boolean {
  return typeof status === "object" && status !== null && names((status as StartupStatus).judge);
}

/** The sizes the status reports, or nothing when it does not report both. */
export function statusSizes(status: StartupStatus | null | undefined): PackSizes | undefined {
  if (!status || !isCount(status.modelBytes) || !isCount(status.judgeBytes)) return undefined;
  return packSizes(status.modelBytes, status.judgeBytes);
}

export type StartupScreen = "main" | "offer" | "unsupported";

/** The engine executable and the translation model make the app usable; the checker is optional. */
export function startupScreen(status: StartupStatus | null | undefined): StartupScreen {
  if (status && names(status.cli) && names(status.model)) return "main";
  return status?.platformSupported === true ? "offer" : "unsupported";
}

/** The payload of engine-install-progress, as far as the screen needs it. */
export interface InstallProgressEvent {
  stage: string;
  received: number;
  total: number;
  message?: string;
}

/** Reads an event payload; counts that are not numbers count as 0. */
export function readProgress(payload: unknown): InstallProgressEvent {
  const raw = (typeof payload === "object" && payload !== null ? payload : {}) as Record<string, unknown>;
  const event: InstallProgressEvent = {
    stage: typeof raw.stage === "string" ? raw.stage : "",
    received: isCount(raw.received) ? raw.received : 0,
    total: isCount(raw.total) ? raw.total : 0,
  };
  if (typeof raw.message === "string") event.message = raw.message;
  return event;
}

export function barPercent(received: number, total: number): number {
  return total > 0 ? Math.min(100, (received / total) * 100) : 0;
}

function downloadingWhat(stage: string, sizes: PackSizes): string {
  if (stage === "model") return `language pack (${sizes.pack})`;
  if (stage === "judge") return `checker (${sizes.checker})`;
  return "engine";
}

export function progressLabel(event: InstallProgressEvent, sizes: PackSizes, estimate: string | undefined): string {
  if (event.message !== undefined) return event.message;
  let label = `Downloading ${downloadingWhat(event.stage, sizes)}… ${formatDownloadSize(event.received)}`;
  if (event.total !== 0) label += ` / ${formatDownloadSize(event.total)}`;
  if (estimate) label += ` · ${estimate}`;
  return label;
}

export const ETA_WINDOW_MS = 10000;
export const ETA_MIN_SPAN_MS = 5000;

interface EtaSample {
  stage: string;
  at: number;
  bytes: number;
}

/**
 * Remaining time of one stage's download from the pace over roughly the last ten seconds.
 * Samples of another stage are dropped, so each file is timed on its own.
 */
export class InstallEta {
  private samples: EtaSample[] = [];

  constructor(private readonly clock: () => number) {}

  reset(): void {
    this.samples = [];
  }

  estimate(stage: string, received: number, total: number): string | undefined {
    const now = this.clock();
    if (this.samples.length > 0 && this.samples[0].stage !== stage) this.samples = [];
    this.samples.push({ stage, at: now, bytes: received });
    while (this.samples.length > 2 && now - this.samples[0].at > ETA_WINDOW_MS) this.samples.shift();
    const base = this.samples[0];
    if (total === 0 || now - base.at < ETA_MIN_SPAN_MS || received <= base.bytes) return undefined;
    const rate = (received - base.bytes) / (now - base.at);
    return remainingWords((total - received) / rate);
  }
}

export function remainingWords(ms: number): string {
  if (ms < 15000) return "almost done";
  if (ms < 90000) return "less than a minute left";
  return `about ${Math.round(ms / 60000)} min left`;
}

/** How the screen shows a failed engine_install. */
export type InstallFailure =
  | { state: "paused"; button: string; errorLine: ""; progressLabel: string }
  | { state: "failed-disk"; button: string; errorLine: string }
  | { state: "failed"; button: string; errorLine: string };

/** `explain` explains any message that is neither a pause nor the host's disk-space refusal. */
export function installFailure(message: string, explain: (message: string) => { cause: string; fix: string }): InstallFailure {
  if (message.toLowerCase() === "cancelled") {
    return { state: "paused", button: CONTINUE_BUTTON_LABEL, errorLine: "", progressLabel: PAUSED_LABEL };
  }
  if (message.toLowerCase().includes("not enough disk space")) {
    const sentence = message.charAt(0).toUpperCase() + message.slice(1);
    return { state: "failed-disk", button: INSTALL_BUTTON_LABEL, errorLine: sentence.endsWith(".") ? sentence : `${sentence}.` };
  }
  if (message.toLowerCase().includes("cannot verify a downloaded engine")) {
    // Nothing was fetched and nothing would be on a retry: only the way out is worth saying.
    const { cause, fix } = explain(message);
    return { state: "failed", button: INSTALL_BUTTON_LABEL, errorLine: `${cause} ${fix}` };
  }
  return {
    state: "failed",
    button: CONTINUE_BUTTON_LABEL,
    errorLine: `That didn't finish. ${explain(message).fix} It picks up where it stopped, so nothing already fetched is downloaded twice.`,
  };
}
