// Small helpers for driving and reading real X windows in the desktop tests.
import { execFileSync } from "node:child_process";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Runs an X tool and gives its output, or "" when it failed. */
export function x(command, ...args) {
  try {
    return execFileSync(command, args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

/**
 * Polls `probe` until it gives something truthy, or undefined after `ms`. The default is only an
 * outer bound: a WebKit window on a loaded two-core machine takes well over 20 s to load a page.
 */
export async function waitFor(probe, ms = 120000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  return undefined;
}

/** The first visible window titled "Parlowen" of a process. */
export const windowOf = (pid) =>
  x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(pid), "--name", "^Parlowen$").trim().split("\n")[0];

/** The X clipboard's text. */
export const clipboard = () => x("xclip", "-selection", "clipboard", "-o");
