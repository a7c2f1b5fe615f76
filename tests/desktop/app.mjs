// Starts a desktop build of the host with a private profile, for the desktop tests, and finds
// the web processes it starts.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

/**
 * Starts `binary` with `args` (in the folder `cwd`, when given); what it prints is kept, and
 * read through `stdout()` and `stderr()`.
 */
export function startApp(binary, profile, extraEnv = {}, args = [], { cwd } = {}) {
  const child = spawn(binary, args, {
    cwd,
    env: {
      ...process.env,
      ...profile.env,
      ...extraEnv,
      // GTK and WebKit still need the system's schemas and data.
      XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
      USERPROFILE: "",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    stop: async () => {
      child.kill("SIGTERM");
      return exited;
    },
  };
}

/** The web processes started for the profile folder `home`: each one's id and environment. */
export function webProcessesOf(home) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      // The name first: only a web process's environment is worth reading.
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "WebKitWebProces") continue;
      const entries = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);
      const environment = new Map(entries.map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]));
      if (environment.get("HOME") === home) found.push({ pid, environment });
    } catch {
      // the process ended meanwhile, or is not ours to read
    }
  }
  return found;
}
