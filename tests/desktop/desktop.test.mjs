// The real desktop window under X: title, size, what a close does with and without a tray
// host, and the shell's storage, bridge and policy through a probe page served by the same
// shell.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startApp as start } from "./app.mjs";
import { clickTrayItem, listedWindow, startBus, startTrayHost, windowState } from "./tray.mjs";
import { waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");
const PROBE = process.env.PARLOWEN_PROBE ?? join(ROOT, "build/parlowen-desktop-probe");

/** The popup the translate hotkey opens, a 460 pixels wide window of the process. */
async function popupAfterHotkey(pid) {
  x("xdotool", "key", "ctrl+shift+t");
  return waitFor(() =>
    x("xdotool", "search", "--onlyvisible", "--pid", String(pid), "--name", "^Parlowen$")
      .trim()
      .split("\n")
      .find((window) => window && /Width: 460\b/.test(x("xwininfo", "-id", window))),
  );
}

describe("desktop window", () => {
  const profile = makeProfile();
  let bus;
  after(async () => {
    bus?.stop();
    await profile.remove();
  });

  // A bus of its own, with no tray host on it, as on a desktop that shows no tray icons.
  it("opens titled Parlowen at 980 × 680, at least 640 × 480, and minimises on close without a tray", async () => {
    bus = await startBus();
    const app = start(APP, profile, { DBUS_SESSION_BUS_ADDRESS: bus.address });
    try {
      const id = await waitFor(() => windowOf(app.child.pid));
      assert.ok(id, `no window; stderr: ${app.stderr()}`);
      assert.equal(x("xdotool", "getwindowname", id).trim(), "Parlowen");
      const geometry = x("xwininfo", "-id", id);
      assert.match(geometry, /Width: 980\b/);
      assert.match(geometry, /Height: 680\b/);
      assert.match(x("xprop", "-id", id, "WM_NORMAL_HINTS"), /minimum size: 640 by 480/);

      x("wmctrl", "-i", "-c", id);
      assert.equal(await waitFor(() => windowState(id) !== "Normal" && windowState(id)), "Iconic");
      assert.ok(listedWindow(id), "the minimised window is not among the desktop's windows");
      // Still running after the close: the translate hotkey opens the popup.
      assert.ok(await popupAfterHotkey(app.child.pid), `the process no longer answers its hotkey; stderr: ${app.stderr()}`);
      // The desktop's window list brings it back.
      x("wmctrl", "-i", "-a", id);
      assert.ok(await waitFor(() => windowState(id) === "Normal"), "the window did not come back from the window list");
      assert.equal(app.child.exitCode, null, "the process ended on close");
    } finally {
      await app.stop();
    }
  });
});

describe("desktop window with a tray host", () => {
  const profile = makeProfile();
  let bus;
  let tray;
  after(async () => {
    tray?.stop();
    bus?.stop();
    await profile.remove();
  });

  it("hides on close, and the tray's Show Parlowen brings the window back", async () => {
    bus = await startBus();
    tray = await startTrayHost(bus.address);
    const app = start(APP, profile, { DBUS_SESSION_BUS_ADDRESS: bus.address });
    try {
      const id = await waitFor(() => windowOf(app.child.pid));
      assert.ok(id, `no window; stderr: ${app.stderr()}`);
      // The icon is made once the page has painted.
      assert.ok(await waitFor(() => tray.items.length > 0), `no tray icon registered; stderr: ${app.stderr()}`);

      x("wmctrl", "-i", "-c", id);
      assert.equal(await waitFor(() => windowState(id) !== "Normal" && windowState(id)), "Withdrawn");
      assert.equal(listedWindow(id), false, "the hidden window is still among the desktop's windows");
      assert.ok(await popupAfterHotkey(app.child.pid), `the process no longer answers its hotkey; stderr: ${app.stderr()}`);

      await clickTrayItem(bus.address, app.child.pid, "Show Parlowen");
      assert.ok(await waitFor(() => windowState(id) === "Normal" && /IsViewable/.test(x("xwininfo", "-id", id))), "Show Parlowen did not bring the window back");
      assert.equal(app.child.exitCode, null);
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
    const { largeWritten, largeTextWritten, markerWritten, ...rest } = first;
    assert.equal(readFileSync(largeTextWritten, "utf8"), 'A "quoted" \\ line\n'.repeat(1 << 17));
    assert.equal(readFileSync(markerWritten, "utf8"), "\u00000");
    // The probe's bytes, made the same way here.
    const large = new Uint8Array(6 << 20).map((_, i) => (i * 31 + (i >> 12)) & 255);
    assert.ok(readFileSync(largeWritten).equals(large), `${largeWritten} does not hold the probe's bytes`);
    assert.deepEqual(rest, {
      count: "0",
      directories: "true",
      inline: "false",
      secure: "true",
      refused: "only https links open externally",
      missing: "Command nope not found",
      version: "0.1.0",
      loneHigh: "malformed call",
      loneLow: "malformed call",
      deep: "malformed call",
      largeRefused: "invalid args `bytesBase64` for command `batch_write`: Invalid symbol 42, offset 0.",
      largeDeep: "malformed call",
      saved: join(profile.dir, "Downloads", "probe.es.txt"),
    });
    // The second download keeps the first file and takes the next free name, which the page hears.
    const second = await runProbe("probe.es (1).txt");
    assert.equal(second.saved, join(profile.dir, "Downloads", "probe.es (1).txt"));
    assert.ok(downloaded("probe.es.txt"));
    assert.equal(second.count, "1");
    assert.ok(!profile.opened().includes("https://probe.test/wrong-key"), "a call with a wrong key ran");
  });

  it("answers a folder input with GTK's folder chooser, the folder's files arriving with their paths in it", async () => {
    const folder = join(profile.dir, "Letters");
    mkdirSync(folder);
    writeFileSync(join(folder, "first.txt"), "Dear friend");
    writeFileSync(join(folder, "second.txt"), "Yours truly");
    // The chooser opens in the folder the process was started in, so Select picks that folder.
    const settings = join(profile.dir, "config/glib-2.0/settings");
    mkdirSync(settings, { recursive: true });
    writeFileSync(join(settings, "keyfile"), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
    const before = profile.opened().length;
    const probe = start(PROBE, profile, { GSETTINGS_BACKEND: "keyfile" }, [], { cwd: folder });
    try {
      // The probe lays its folder input over the whole page once it has reported.
      assert.ok(await waitFor(() => profile.opened().slice(before).some((url) => url.startsWith("https://probe.test/?"))), probe.stderr());
      const id = await waitFor(() => windowOf(probe.child.pid));
      x("xdotool", "windowactivate", "--sync", id);
      x("xdotool", "mousemove", "--window", id, "200", "200", "click", "1");
      const chooser = await waitFor(
        () => x("xdotool", "search", "--all", "--onlyvisible", "--pid", String(probe.child.pid), "--name", "^Select a Folder$").trim().split("\n")[0],
      );
      assert.ok(chooser, `no folder chooser opened; stderr: ${probe.stderr()}`);
      x("xdotool", "windowactivate", "--sync", chooser);
      x("xdotool", "key", "--clearmodifiers", "alt+s");
      const line = await waitFor(() => profile.opened().slice(before).find((url) => url.startsWith("https://probe.test/folder?")));
      assert.ok(line, `the page got no folder; stderr: ${probe.stderr()}`);
      assert.equal(new URL(line).searchParams.get("files"), "Letters/first.txt=Dear friend|Letters/second.txt=Yours truly");
    } finally {
      await probe.stop();
    }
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
