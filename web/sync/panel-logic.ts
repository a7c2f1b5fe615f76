// The account and sync panel's wording and rules, without a page.

import { AccountError, humanizeError } from "./account";
import { WrongPassphraseError } from "./crypto";

export const MIN_PASSPHRASE_LENGTH = 8;
export const DATASET_LABELS: Record<string, string> = { tm: "Translation memory", glossary: "Glossary", history: "History" };

/** The sync form the user opened in the panel, if any. */
export type SyncChoice = "idle" | "enable" | "change" | "disable";
/** What the panel's sync part shows. */
export type SyncPart = "needs-account" | "locked" | "on" | "changing" | "disabling" | "off" | "enabling";

/**
 * The sync part for the account and the sync's state: a form the user opened shows only where
 * it applies (enabling where sync is off, changing or disabling where it is on and unlocked).
 */
export function syncPart(signedIn: boolean, enabled: boolean, locked: boolean, choice: SyncChoice): SyncPart {
  if (!signedIn) return "needs-account";
  if (enabled && locked) return "locked";
  if (enabled) return choice === "change" ? "changing" : choice === "disable" ? "disabling" : "on";
  return choice === "enable" ? "enabling" : "off";
}

export type Strength = "too-short" | "weak" | "okay" | "strong";

export function passphraseStrength(text: string): Strength {
  const length = text.length;
  if (length < MIN_PASSPHRASE_LENGTH) return "too-short";
  const classes = [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((p) => p.test(text)).length;
  const score = length + 4 * classes;
  if (length >= 16 || score >= 24) return "strong";
  if (length >= 12 || score >= 18) return "okay";
  return "weak";
}

export function formatSyncBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(2)} MB`;
}

export function deviceDataNote(counts: { glossary: number; history: number }): string | null {
  const parts: string[] = [];
  if (counts.history > 0) parts.push(`${counts.history} history ${counts.history === 1 ? "entry" : "entries"}`);
  if (counts.glossary > 0) parts.push(`${counts.glossary} glossary ${counts.glossary === 1 ? "term" : "terms"}`);
  if (parts.length === 0) return null;
  return `Signing out leaves your work on this device: ${parts.join(" and ")}. That is what makes it work offline, and the next person to open this app can see it.`;
}

export function syncErrorText(error: unknown, humanError: (e: unknown) => string = humanizeError): string {
  if (error instanceof WrongPassphraseError) return error.message;
  if (error instanceof AccountError && error.status === 401) return "You were signed out on the server. Sign in again.";
  return humanError(error);
}

export function datasetLine(label: string, status: { records: number; bytes: number; at: string } | undefined, formatTime: (iso: string) => string): string {
  if (!status) return `${label}: not synced yet`;
  const n = status.records;
  return `${label}: ${n} record${n === 1 ? "" : "s"} · ${formatSyncBytes(status.bytes)} encrypted · last synced ${formatTime(status.at)}`;
}
