// What the Settings tab says about this machine, worked out without a page.

import { SITE_ORIGIN } from "../ui/site";

/** The parts of `engine_status` that Settings shows. */
export interface EngineStatusFacts {
  cli?: string | null;
  /** The engine is the one PARLOWEN_ENGINE_CLI names rather than a pack in the profile. */
  cliFromEnvironment?: boolean;
  model?: string | null;
  judge?: string | null;
  daemonLive?: boolean;
  lastGpuLayers?: number | null;
  gpuLayersRequested?: number;
}

export interface DiskUsageAnswer {
  bytes: number;
  files: { name: string; bytes: number }[];
}

export interface Fact {
  term: string;
  value: string;
  /** A second line under the value. */
  why?: string;
}

export const PRIVACY_NOTE =
  "Translation runs on this machine. Your text, files and pictures are never sent anywhere — the only downloads are the language pack and its checker, once, and the only uploads are ones you start yourself.";

export const BUILD_ID = "c514b1e";

export const HELP_LINKS: readonly { label: string; path: string; note: string }[] = Object.freeze([
  { label: "Guide — how it works", path: "/docs", note: "Language packs, privacy, every tool." },
  { label: "When something goes wrong", path: "/docs/troubleshooting", note: "The failures people hit and the one fix for each." },
  { label: "What’s new", path: "/changelog", note: "Every release, including what was broken." },
  { label: "Support", path: "/support", note: "Write to us; the message you saw is the most useful thing to paste." },
  { label: "Privacy", path: "/privacy", note: "The binding statement of what never reaches us." },
]);

export const helpUrl = (path: string) => `${SITE_ORIGIN}${path}`;

export function formatDiskSize(bytes: number): string {
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(2)} GB`;
  if (bytes >= 1_000_000) return `${Math.round(bytes / 1_000_000)} MB`;
  return `${Math.round(bytes / 1000)} kB`;
}

export function osName(platform: string): string {
  const lower = platform.toLowerCase();
  if (lower.includes("win")) return "Windows";
  if (lower.includes("mac")) return "macOS";
  if (lower.includes("linux")) return "Linux";
  return "desktop";
}

export function versionLine(version: string | undefined, os: string, build: string): string {
  return `Parlowen${version ? ` ${version}` : ""} · ${os} · ${build}`;
}

export function describeAcceleration(status: EngineStatusFacts, platform = ""): { value: string; detail: string } | undefined {
  const layers = status.lastGpuLayers;
  if (layers === undefined || layers === null) return undefined;
  const engine = status.cli ? (status.cli.split(/[\\/]/).pop() ?? status.cli) : "the engine";
  if (layers > 0) {
    return {
      value: "GPU — this machine’s graphics card is doing the work",
      detail: `${engine}, ${layers === 99 ? "every layer" : `${layers} layers`} on the graphics card`,
    };
  }
  const requested = status.gpuLayersRequested ?? 0;
  const value = "CPU — the processor is doing the work";
  if (requested > 0) {
    return {
      value,
      detail: `The graphics card was asked for (${requested === 99 ? "every layer" : `${requested} layers`}) and did not start, so ${engine} fell back to the processor. A current graphics driver usually fixes this.`,
    };
  }
  return {
    value,
    detail: platform.toLowerCase().includes("mac")
      ? "Turned off on macOS on purpose: the graphics path there gave wrong output when it was measured, so Parlowen uses the processor until that is fixed."
      : "The graphics card was not asked for on this machine.",
  };
}

/** The fact list, in order; `usage` is absent when the disk-use request failed. */
export function engineFacts(status: EngineStatusFacts, usage: DiskUsageAnswer | undefined, platform = ""): Fact[] {
  // An engine named by the environment is used where it lies: the profile's pack folder and
  // the checker download that fills it are not its own.
  const named = status.cli && status.cliFromEnvironment ? (status.cli.split(/[\\/]/).pop() ?? status.cli) : undefined;
  const facts: Fact[] = [
    named
      ? { term: "Engine", value: `${named} — the engine PARLOWEN_ENGINE_CLI names`, why: status.cli ?? undefined }
      : { term: "Engine", value: status.cli ? "installed" : "not installed" },
    { term: "Language pack", value: status.model ? "installed" : "not installed" },
    {
      term: "Checker",
      value: status.judge
        ? "installed — Best checks every sentence against the original"
        : named
          ? `not installed — Best runs its guards only; PARLOWEN_ENGINE_JUDGE names a checker for ${named}`
          : "not installed — Best runs its guards only; the checker downloads the next time Parlowen opens",
    },
  ];
  if (usage) {
    const n = usage.files.length;
    facts.push({
      term: "On disk",
      value:
        usage.bytes > 0
          ? `${formatDiskSize(usage.bytes)} in ${n} file${n === 1 ? "" : "s"}`
          : named
            ? `nothing in Parlowen’s engine folder — ${named} runs from where PARLOWEN_ENGINE_CLI points`
            : "nothing installed",
    });
  }
  facts.push({ term: "Engine running now", value: status.daemonLive ? "yes" : "no — it starts with the next translation" });
  const acceleration = describeAcceleration(status, platform);
  if (acceleration) facts.push({ term: "Acceleration", value: acceleration.value, why: acceleration.detail });
  return facts;
}

/** The remove button's text, or null when it is hidden (nothing on disk). */
export function removeButtonText(usage: DiskUsageAnswer): string | null {
  return usage.bytes > 0 ? `Remove language pack and engine (${formatDiskSize(usage.bytes)})` : null;
}
