// Screen scans on a real X display split into two RandR monitors, with real recognition and
// the fake engine: Ctrl+Shift+S hides the main window and lays the picker over both
// monitors, a drag over text shown on the right monitor translates that text in the main
// window, and Esc gives the main window back without recognising anything.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startApp } from "./app.mjs";
import { waitFor, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");
const SCANNED = "Scanned words arrive here";
const MONITORS = ["parlowen-left", "parlowen-right"];

const visibleWindow = (pid, name) =>
  x("xdotool", "search", "--all", "--onlyvisible", "--pid", String(pid), "--name", name).trim().split("\n")[0];

function geometry(id) {
  const info = x("xwininfo", "-id", id);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
}

/** The red level of one pixel of the screen as it is shown now. */
function screenLevel(px, py) {
  const text = x("convert", `x:root[1x1+${px}+${py}]`, "-depth", "8", "txt:-");
  const level = /\((\d+),/.exec(text.split("\n")[1] ?? "")?.[1];
  return level === undefined ? undefined : Number(level);
}

/** Texts the fake engine was asked to translate, in order. */
function engineTexts(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8")
    .split("\n")
    .map((line) => line.split("\t"))
    .filter((fields) => fields[1] === "text")
    .map((fields) => fields[3].replace(/\\n/g, "\n").replace(/\\t/g, "\t").replace(/\\\\/g, "\\"));
}

describe("screen scan", () => {
  const profile = makeProfile();
  let screen;
  let shown;
  let engine;
  let app;
  let main;

  before(async () => {
    // Two side-by-side monitors over the display's one screen, as a two-head desktop has.
    const [, width, height] = /dimensions:\s+(\d+)x(\d+) pixels/.exec(x("xdpyinfo")).map(Number);
    screen = { width, height };
    const half = Math.floor(width / 2);
    x("xrandr", "--setmonitor", MONITORS[0], `${half}/200x${height}/250+0+0`, "screen");
    x("xrandr", "--setmonitor", MONITORS[1], `${width - half}/200x${height}/250+${half}+0`, "none");
    const listed = x("xrandr", "--listmonitors");
    assert.ok(MONITORS.every((name) => listed.includes(name)), `the monitors were not set: ${listed}`);

    // The text to scan, in a window of its own on the right monitor.
    const picture = join(profile.dir, "scan-text.png");
    x("convert", "-size", "640x160", "xc:white", "-fill", "black", "-pointsize", "40", "-annotate", "+30+95", SCANNED, picture);
    shown = spawn("display", ["-geometry", `+${half + 100}+300`, "-title", "parlowen-scan-text", picture], { stdio: "ignore" });
    assert.ok(await waitFor(() => x("xdotool", "search", "--onlyvisible", "--name", "^parlowen-scan-text$").trim()), "no text window");

    engine = fakeEngineEnv(profile.dir);
    app = startApp(APP, profile, { ...engine, LANG: "en_GB.UTF-8", LANGUAGE: "" });
    main = await waitFor(() => visibleWindow(app.child.pid, "^Parlowen$"));
    assert.ok(main, `no main window; stderr: ${app.stderr()}`);
  });
  after(async () => {
    if (app?.child.exitCode === null) await app.stop();
    shown?.kill();
    for (const name of MONITORS) x("xrandr", "--delmonitor", name);
    await profile.remove();
  });

  /** Presses the scan key; resolves with the picker once it shows the captured screen. */
  async function openPicker(textWindow) {
    x("xdotool", "key", "ctrl+shift+s");
    const picker = await waitFor(() => visibleWindow(app.child.pid, "^Select a region$"));
    assert.ok(picker, `no picker; stderr: ${app.stderr()}`);
    // The text window's white under the picker's veil: black until the picture has loaded.
    const inside = { x: textWindow.x + 10, y: textWindow.y + 10 };
    const veiled = await waitFor(() => {
      const level = screenLevel(inside.x, inside.y);
      return level !== undefined && level > 90 && level < 200;
    });
    assert.ok(veiled, "the picker never showed the captured screen under its veil");
    return picker;
  }

  it("lays the picker over both monitors and translates the text dragged over", async () => {
    const textWindow = geometry(x("xdotool", "search", "--onlyvisible", "--name", "^parlowen-scan-text$").trim());
    const picker = await openPicker(textWindow);
    assert.deepEqual(geometry(picker), { x: 0, y: 0, width: screen.width, height: screen.height });
    assert.equal(visibleWindow(app.child.pid, "^Parlowen$"), "", "the main window stayed up during the scan");

    const from = { x: textWindow.x + 10, y: textWindow.y + 40 };
    const to = { x: textWindow.x + textWindow.width - 10, y: textWindow.y + textWindow.height - 40 };
    x("xdotool", "mousemove", String(from.x), String(from.y), "mousedown", "1");
    x("xdotool", "mousemove", String((from.x + to.x) / 2), String((from.y + to.y) / 2));
    x("xdotool", "mousemove", String(to.x), String(to.y), "mouseup", "1");

    const asked = await waitFor(() => engineTexts(engine.FAKE_ENGINE_LOG).find((text) => text.includes(SCANNED)), 60000);
    assert.equal(asked, SCANNED);
    assert.equal(visibleWindow(app.child.pid, "^Select a region$"), "", "the picker outlived the scan");
    assert.ok(await waitFor(() => visibleWindow(app.child.pid, "^Parlowen$")), "the main window did not come back");
  });

  it("gives the main window back on Esc without recognising anything", async () => {
    const before = engineTexts(engine.FAKE_ENGINE_LOG).length;
    const textWindow = geometry(x("xdotool", "search", "--onlyvisible", "--name", "^parlowen-scan-text$").trim());
    const picker = await openPicker(textWindow);
    x("xdotool", "windowfocus", "--sync", picker, "key", "Escape");
    assert.ok(await waitFor(() => !visibleWindow(app.child.pid, "^Select a region$")), "Esc left the picker up");
    assert.ok(await waitFor(() => visibleWindow(app.child.pid, "^Parlowen$")), "the main window did not come back");
    // A later scan still works, so nothing of the cancelled one is left in the way.
    const again = await openPicker(textWindow);
    x("xdotool", "windowfocus", "--sync", again, "key", "Escape");
    assert.ok(await waitFor(() => !visibleWindow(app.child.pid, "^Select a region$")));
    assert.equal(engineTexts(engine.FAKE_ENGINE_LOG).length, before);
  });
});
