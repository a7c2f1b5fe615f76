// Starts a desktop build of the host with a private profile, for the desktop tests.
import { spawn } from "node:child_process";

export function startApp(binary, profile, extraEnv = {}) {
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      ...profile.env,
      ...extraEnv,
      // GTK and WebKit still need the system's schemas and data.
      XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
      USERPROFILE: "",
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    stop: async () => {
      child.kill("SIGTERM");
      return exited;
    },
  };
}
