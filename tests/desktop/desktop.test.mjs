// The real desktop window under X: title, size, close-to-hide, and the shell's storage,
// bridge and policy through a probe page served by the same shell.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startApp as start } from "./app.mjs";
import { waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");
const PROBE = process.env.PARLOWEN_PROBE ?? join(ROOT, "build/parlowen-desktop-probe");

describe("desktop window", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("opens titled Parlowen at 980 × 680, at least 640 × 480, and hides on close", async () => {
    const app = start(APP, profile);
    try {
      const id = await waitFor(() => windowOf(app.child.pid));
      assert.ok(id, `no window; stderr: ${app.stderr()}`);
      assert.equal(x("xdotool", "getwindowname", id).trim(), "Parlowen");
      const geometry = x("xwininfo", "-id", id);
      assert.match(geometry, /Width: 980\b/);
      assert.match(geometry, /Height: 680\b/);
      assert.match(x("xprop", "-id", id, "WM_NORMAL_HINTS"), /minimum size: 640 by 480/);

      x("wmctrl", "-i", "-c", id);
      const hidden = await waitFor(() => /IsUnMapped/.test(x("xwininfo", "-id", id)));
      assert.ok(hidden, "the window is still mapped after a close request");
      // Still running after the close: the translate hotkey opens the popup, a 460 pixels wide window.
      x("xdotool", "key", "ctrl+shift+t");
      const popup = await waitFor(() =>
        x("xdotool", "search", "--onlyvisible", "--pid", String(app.child.pid), "--name", "^Parlowen$")
          .trim()
          .split("\n")
          .find((window) => window && /Width: 460\b/.test(x("xwininfo", "-id", window))),
      );
      assert.ok(popup, `the process no longer answers its hotkey after the close; stderr: ${app.stderr()}`);
      assert.equal(app.child.exitCode, null, "the process ended on close");
    } finally {
      await app.stop();
    }
  });
});

describe("desktop shell storage, bridge and policy", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  // Without a configured Downloads folder, page downloads go to ~/Downloads.
  const downloaded = (name) => {
    const path = join(profile.dir, "Downloads", name);
    return existsSync(path) && readFileSync(path, "utf8") === "saved by the probe";
  };

  async function runProbe(download) {
    const before = profile.opened().length;
    const probe = start(PROBE, profile);
    try {
      const line = await waitFor(() => profile.opened().slice(before).find((url) => url.startsWith("https://probe.test/?")));
      assert.ok(line, `the probe reported nothing; stderr: ${probe.stderr()}`);
      assert.ok(await waitFor(() => downloaded(download)), `no ${download} in Downloads; stderr: ${probe.stderr()}`);
      return Object.fromEntries(new URL(line).searchParams);
    } finally {
      await probe.stop();
    }
  }

  it("keeps IndexedDB across a restart, serves a secure, policed bridge and saves downloads", async () => {
    const first = await runProbe("probe.es.txt");
    assert.deepEqual(first, {
      count: "0",
      // WebKitGTK takes the folder attribute, yet its chooser still picks files: the Batch tab's
      // "Add a folder" then adds the files chosen, and dropping many files stays the way in.
      directories: "true",
      inline: "false",
      secure: "true",
      refused: "only https links open externally",
      missing: "Command nope not found",
      version: "0.1.0",
      loneHigh: "malformed call",
      loneLow: "malformed call",
      deep: "malformed call",
    });
    // The second download keeps the first file and takes the next free name.
    const second = await runProbe("probe.es (1).txt");
    assert.ok(downloaded("probe.es.txt"));
    assert.equal(second.count, "1");
    assert.ok(!profile.opened().includes("https://probe.test/wrong-key"), "a call with a wrong key ran");
  });
});

describe("desktop shell ending with a request in flight", () => {
  const logLines = (log) => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  const alive = (pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
    } catch {
      return false;
    }
  };
  for (let run = 1; run <= 20; run++) {
    it(`run ${run}: SIGTERM stops the daemon, removes the request files and exits 0`, async () => {
      const profile = makeProfile();
      let probe;
      try {
        const tmp = join(profile.dir, "tmp");
        mkdirSync(tmp);
        const env = fakeEngineEnv(profile.dir, { script: ["request silent"] });
        probe = start(PROBE, profile, { ...env, TMPDIR: tmp, PARLOWEN_GPU_LAYERS: "0" });
        const busy = await waitFor(() => logLines(env.FAKE_ENGINE_LOG).some((l) => l.includes("\tstdin\t")));
        assert.ok(busy, `the engine never got the sentence; stderr: ${probe.stderr()}`);
        assert.deepEqual(await probe.stop(), { code: 0, signal: null }, probe.stderr());
        const pids = logLines(env.FAKE_ENGINE_LOG).filter((l) => l.split("\t")[1] === "start").map((l) => Number(l.split("\t")[0]));
        assert.deepEqual(pids.filter(alive), [], "engine processes outlived the shell");
        assert.deepEqual(readdirSync(tmp), [], "request files outlived the shell");
      } finally {
        // A failed check above must not leave the shell and its engine running into the next run.
        await probe?.stop();
        await profile.remove();
      }
    });
  }
});
