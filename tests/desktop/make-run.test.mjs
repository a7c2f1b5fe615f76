// What `make run` starts, on a fresh profile with no engine of its own: the desktop window shows
// the main interface, not the install screen, and Ctrl+Enter translates with the Apertium engine.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { makeProfile, ROOT } from "../e2e/harness.mjs";
import { clipboard, waitFor, windowOf, x } from "./x11.mjs";

const BUILD = dirname(process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen"));
const ARTIFACTS = process.env.PARLOWEN_ARTIFACTS ?? join(BUILD, "artifacts");

describe("make run on a fresh profile", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("opens the main interface and translates with the Apertium engine", async () => {
    const env = { ...process.env, ...profile.env, XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share` };
    for (const name of ["USERPROFILE", "PARLOWEN_ENGINE_CLI", "PARLOWEN_ENGINE_MODEL", "PARLOWEN_ENGINE_JUDGE"]) delete env[name];
    const child = spawn(join(ROOT, "scripts/run-app.sh"), [BUILD], { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    try {
      const id = await waitFor(() => windowOf(child.pid));
      assert.ok(id, `no window; stderr: ${stderr}`);
      // Keys sent before the page built its interface are lost, and the target picker's
      // type-ahead starts over when a busy machine delays the letters ("S", then "p…" picks
      // Persian), so the whole sequence is tried again until the translation shows. Ctrl+1 shows
      // the Translate tab and focuses its input, which the install screen does not have; the
      // topic picker stands just before it and the target picker before that (the topic bar
      // between them and the input is empty for the general topic of a fresh profile), and the
      // launch target is not one of Apertium's.
      let typed = false;
      const shown = await waitFor(async () => {
        x("xdotool", "windowactivate", "--sync", id);
        x("xdotool", "key", "--clearmodifiers", "ctrl+1");
        x("xdotool", "key", "--clearmodifiers", "shift+Tab");
        x("xdotool", "key", "--clearmodifiers", "shift+Tab");
        x("xdotool", "type", "--delay", "0", "Spanish");
        x("xdotool", "key", "--clearmodifiers", "ctrl+1");
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "type", "--delay", "20", "The house is big.");
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "key", "--clearmodifiers", "ctrl+c");
        if (clipboard() !== "The house is big.") return false;
        typed = true;
        x("xdotool", "key", "--clearmodifiers", "ctrl+Return");
        // Tab moves from the input to the result box; copy what it shows until the run settles.
        x("xdotool", "key", "--clearmodifiers", "Tab");
        return waitFor(() => {
          x("xdotool", "key", "--clearmodifiers", "ctrl+a");
          x("xdotool", "key", "--clearmodifiers", "ctrl+c");
          return clipboard().includes("La casa es grande.");
        }, 15000);
      }, 180000);
      assert.ok(typed, `the input never held the typed text; clipboard: ${JSON.stringify(clipboard())}; stderr: ${stderr}`);
      mkdirSync(ARTIFACTS, { recursive: true });
      x("import", "-window", id, join(ARTIFACTS, "make-run-translate.png"));
      assert.ok(shown, `no translation shown; clipboard: ${JSON.stringify(clipboard())}; stderr: ${stderr}`);
    } finally {
      child.kill("SIGTERM");
    }
  });
});
