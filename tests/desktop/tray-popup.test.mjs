// The tray, the hotkeys and the quick popup on a real X display with the fake engine: a
// second instance fails at the hotkeys, Ctrl+Shift+T translates the clipboard in the popup,
// a held key fires once, the popup moves by its bar, and the tray's Quit ends the process and
// its engine.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { clickTrayItem, startBus } from "./tray.mjs";
import { clipboard, sleep, waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");

function start(profile, env, address) {
  const child = spawn(APP, [], {
    env: {
      ...process.env,
      ...profile.env,
      ...env,
      DBUS_SESSION_BUS_ADDRESS: address,
      XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
      USERPROFILE: "",
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return { child, exited, stderr: () => stderr };
}

// xclip stays behind to serve the selection, so its output is not waited for.
const setClipboard = (text) => execFileSync("xclip", ["-selection", "clipboard"], { input: text, stdio: ["pipe", "ignore", "ignore"] });

const engineLines = (log, kind) =>
  existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((line) => line.split("\t")[1] === kind) : [];

/** The popup window of the process: the visible one of 460 pixels' width. */
function popupOf(pid) {
  const ids = x("xdotool", "search", "--onlyvisible", "--pid", String(pid), "--name", "^Parlowen$").trim().split("\n");
  return ids.find((id) => id && /Width: 460\b/.test(x("xwininfo", "-id", id)));
}

/** What the popup's Copy button puts on the clipboard, once it holds `expected`. */
async function copiedResult(pid, expected) {
  return waitFor(() => {
    const popup = popupOf(pid);
    if (!popup) return undefined;
    // Copy sits at the left of the panel's foot.
    x("xdotool", "mousemove", "--window", popup, "40", "276", "click", "1");
    const text = clipboard();
    return text !== expected && text.includes(expected) ? text : undefined;
  });
}

function windowPosition(id) {
  const info = x("xwininfo", "-id", id);
  return { x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]), y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]) };
}

/** The red, green and blue of one row of a window as shown. */
function windowRow(id, y) {
  const text = x("import", "-window", id, "-crop", `460x1+0+${y}`, "-depth", "8", "txt:-");
  return text.split("\n").slice(1).filter(Boolean).map((line) => /\((\d+),(\d+),(\d+)/.exec(line).slice(1, 4).join(","));
}

/**
 * A point of the popup's bar itself: the gap left of the close button, on the row through
 * that button's middle. The close button sits against the right padding; the bar is the
 * panel's colour, which the buttons are not.
 */
function barPoint(id) {
  const column = 460 - 25;
  const rows = [];
  for (let y = 4; y < 70; y += 2) rows.push({ y, pixel: windowRow(id, y)[column] });
  const surface = rows[0].pixel;
  const button = rows.filter((row) => row.pixel !== surface).map((row) => row.y);
  if (button.length === 0) return undefined;
  const y = Math.round((button[0] + button[button.length - 1]) / 2);
  const row = windowRow(id, y);
  let at = column;
  while (at > 0 && row[at] !== surface) at -= 1;
  const right = at;
  while (at > 0 && row[at] === surface) at -= 1;
  return right - at >= 3 ? { x: Math.round((at + right) / 2), y } : undefined;
}

describe("tray, hotkeys and the quick popup", () => {
  const profile = makeProfile();
  let bus;
  let engine;
  let app;

  before(async () => {
    bus = await startBus();
    engine = fakeEngineEnv(profile.dir);
    app = start(profile, engine, bus.address);
    assert.ok(await waitFor(() => windowOf(app.child.pid)), `no main window; stderr: ${app.stderr()}`);
  });
  after(async () => {
    if (app.child.exitCode === null) app.child.kill("SIGTERM");
    bus?.stop();
    await profile.remove();
  });

  it("refuses a second instance at the hotkeys, leaving the first untouched", async () => {
    const second = start(profile, {}, bus.address);
    const { code } = await second.exited;
    assert.notEqual(code, 0);
    assert.match(second.stderr(), /^Failed to setup app: .*Control\+Shift\+T/m);
    assert.equal(app.child.exitCode, null);
  });

  it("opens the popup on Ctrl+Shift+T with the clipboard's text translated", async () => {
    setClipboard("Copied from another program.");
    x("xdotool", "key", "ctrl+shift+t");
    assert.ok(await waitFor(() => popupOf(app.child.pid)), "no 460 × 300 popup window");
    const copied = await copiedResult(app.child.pid, "Copied from another program.");
    assert.match(copied ?? "", /\[fake spa_Latn\] Copied from another program\./);
    assert.equal(engineLines(engine.FAKE_ENGINE_LOG, "stdin").length, 1);
  });

  it("fires once while the key is held down", async () => {
    const log = engine.FAKE_ENGINE_LOG;
    setClipboard("Held down once.");
    x("xdotool", "keydown", "ctrl+shift+t");
    await sleep(1500); // long past the server's auto-repeat delay
    x("xdotool", "keyup", "ctrl+shift+t");
    // A later, ordinary press is served after anything the held key could have sent.
    setClipboard("Pressed after release.");
    x("xdotool", "key", "ctrl+shift+t");
    // Its result shows once every run before it has ended.
    assert.ok(await copiedResult(app.child.pid, "Pressed after release."));
    assert.equal(engineLines(log, "stdin").length, 3, "the held key fired more than once");
  });

  it("moves the undecorated popup by its bar", async () => {
    const popup = popupOf(app.child.pid);
    assert.ok(popup, "no popup to move");
    const start = windowPosition(popup);
    const grab = barPoint(popup);
    assert.ok(grab, "no bar between the popup's buttons");
    x("xdotool", "mousemove", "--window", popup, String(grab.x), String(grab.y), "mousedown", "1");
    // The press reaches the window manager through the page; the pointer keeps moving until the
    // window follows it.
    const moved = await waitFor(() => {
      x("xdotool", "mousemove_relative", "--", "10", "6");
      const now = windowPosition(popup);
      return now.x - start.x >= 60 ? now : undefined;
    });
    x("xdotool", "mouseup", "1");
    assert.ok(moved, `the popup stayed at ${JSON.stringify(start)}`);
    assert.ok(moved.y > start.y, JSON.stringify({ start, moved }));
  });

  it("quits from the tray with code 0, and its engine is gone", async () => {
    const [daemon] = engineLines(engine.FAKE_ENGINE_LOG, "start").map((line) => Number(line.split("\t")[0]));
    assert.ok(daemon > 0, "no engine daemon ran");
    const layout = await clickTrayItem(bus.address, app.child.pid, "Quit");
    assert.match(layout, /'label': <'Show Parlowen'>[\s\S]*'label': <'Quit'>/);
    const { code, signal } = await app.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    const gone = await waitFor(() => {
      try {
        return /^\d+ \([^)]*\) Z/.test(readFileSync(`/proc/${daemon}/stat`, "utf8"));
      } catch {
        return true;
      }
    });
    assert.ok(gone, "the engine daemon outlived Quit");
  });
});
