// Starts a desktop build of the host with a private profile, for the desktop tests.
import { spawn } from "node:child_process";

/** Starts `binary` with `args`; what it prints is kept, and read through `stdout()` and `stderr()`. */
export function startApp(binary, profile, extraEnv = {}, args = []) {
  const child = spawn(binary, args, {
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
