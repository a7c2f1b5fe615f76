// One translation in the real desktop window with the fake engine: type, Ctrl+Enter, and the
// translation appears in the result box (read back through the clipboard). The screenshot is
// kept under the build folder as a CI artifact. And the Translate panes' layout in that window.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startApp, webProcessesOf } from "./app.mjs";
import { clipboard, waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");
// The main window with a script run in its page, which prints what the script resolves to.
const WINDOW_BENCH = process.env.PARLOWEN_WINDOW_BENCH ?? join(ROOT, "build/bench/window_bench");
const ARTIFACTS = process.env.PARLOWEN_ARTIFACTS ?? join(dirname(APP), "artifacts");

describe("translation in the desktop window", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("translates typed text after Ctrl+Enter", async () => {
    const engine = fakeEngineEnv(profile.dir);
    const child = spawn(APP, [], {
      env: {
        ...process.env,
        ...profile.env,
        ...engine,
        XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
        USERPROFILE: "",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    try {
      const id = await waitFor(() => windowOf(child.pid));
      assert.ok(id, `no window; stderr: ${stderr}`);
      // Keys sent before the page built its interface, or before the input took the focus, are
      // lost, so the text is typed again until the input reads it back.
      const typed = await waitFor(() => {
        x("xdotool", "windowactivate", "--sync", id);
        // Ctrl+1 shows the Translate tab and focuses its input.
        x("xdotool", "key", "--clearmodifiers", "ctrl+1");
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "type", "--delay", "20", "Good morning to you.");
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "key", "--clearmodifiers", "ctrl+c");
        return clipboard() === "Good morning to you.";
      }, 60000);
      assert.ok(typed, `the input never held the typed text; clipboard: ${JSON.stringify(clipboard())}`);
      x("xdotool", "key", "--clearmodifiers", "ctrl+Return");

      const log = engine.FAKE_ENGINE_LOG;
      const asked = await waitFor(() => existsSync(log) && /\tstdin\t/.test(readFileSync(log, "utf8")), 60000);
      assert.ok(asked, `the engine got no request; stderr: ${stderr}`);

      // Tab moves from the input to the result box; copy what it shows until the result is in.
      x("xdotool", "key", "--clearmodifiers", "Tab");
      const shown = await waitFor(() => {
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "key", "--clearmodifiers", "ctrl+c");
        const text = clipboard();
        return text.includes("Good morning to you.") && text !== "Good morning to you." ? text : undefined;
      }, 60000);
      mkdirSync(ARTIFACTS, { recursive: true });
      x("import", "-window", id, join(ARTIFACTS, "desktop-translate.png"));
      assert.ok(shown, `the result box shows no translation; clipboard: ${JSON.stringify(clipboard())}`);
      assert.match(shown, /\[fake [^\]]+\] Good morning to you\./);
    } finally {
      child.kill("SIGTERM");
    }
  });
});

describe("the Translate panes in the desktop window", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  // The window's grid once grew its row with the result box, so a long result spilled far
  // below the panes' height limit, over the action row.
  it("keeps a long result inside the panes' height limit, scrolling, with Translate in view", async () => {
    const script = join(profile.dir, "panes.js");
    writeFileSync(
      script,
      `await new Promise((resolve) => { const seen = () => (document.querySelector("#main-ui.visible") ? resolve() : setTimeout(seen, 20)); seen(); });
      document.getElementById("result").textContent = Array.from({ length: 400 }, (_, i) => "Line " + i + " of a long result that wraps in its pane.").join(" ");
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const button = box("#translate");
      const result = document.getElementById("result");
      return JSON.stringify({
        panes: box(".panes").bottom,
        input: box("#input").bottom,
        result: box("#result").bottom,
        scrolls: result.scrollHeight > result.clientHeight,
        button: button.top,
        buttonShown: document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2)?.closest("#translate") != null,
      });`,
    );
    const bench = startApp(WINDOW_BENCH, profile, fakeEngineEnv(profile.dir), ["main", script, ""]);
    const { code } = await bench.exited;
    assert.equal(code, 0, `stderr: ${bench.stderr().slice(-600)}`);
    const out = bench.stdout();
    const box = JSON.parse(out.split("\n")[0]);
    assert.ok(box.scrolls, `the result scrolls inside its box: ${out}`);
    assert.ok(box.input <= box.panes + 1 && box.result <= box.panes + 1, `both boxes keep inside the panes: ${out}`);
    assert.ok(box.panes <= box.button && box.buttonShown, `the Translate button is below the panes and in view: ${out}`);
  });
});

describe("a run's motion in the desktop window", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  // Mesa draws in software when it is told to or finds no GPU render node; each animated frame
  // then costs a core, so the window keeps a run's motion still.
  const mesaSoftware = /^(1|y|yes|t|true)$/i.test(process.env.LIBGL_ALWAYS_SOFTWARE ?? "");
  const renderNode = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  const software = mesaSoftware || !renderNode;

  // Mesa's software GL rasterises each tile several times slower than the processor does; on
  // two cores the painting thread would compete with the page's own.
  const onProcessor = software && availableParallelism() > 2;
  it(`paints the page's layers ${onProcessor ? "on the processor" : "as the web view chooses"}, unless told otherwise`, async () => {
    const app = startApp(APP, profile, fakeEngineEnv(profile.dir));
    try {
      const environment = await waitFor(() => webProcessesOf(profile.env.HOME)[0]?.environment, 60000);
      assert.ok(environment, `no web process; stderr: ${app.stderr().slice(-600)}`);
      const expected = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ?? (onProcessor ? "1" : undefined);
      assert.equal(environment.get("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), expected);
    } finally {
      await app.stop();
    }
  });

  it(`keeps the run's animations and transitions ${software ? "still, compositing in software" : "playing, with a GPU"}`, async () => {
    const script = join(profile.dir, "motion.js");
    writeFileSync(
      script,
      `await new Promise((resolve) => { const seen = () => (document.querySelector("#main-ui.visible") ? resolve() : setTimeout(seen, 20)); seen(); });
      const status = document.getElementById("run-status");
      status.hidden = false;
      status.className = "cb-run visible";
      status.dataset.phase = "translating";
      status.innerHTML = '<div class="cb-run__head"><span class="cb-run__dot"></span></div><div class="cb-run__segs"><span class="cb-run__seg" data-stage="drafting"></span></div>';
      document.getElementById("result-pane").classList.add("is-working");
      document.getElementById("result").innerHTML = '<span class="cb-slot">Text<span class="cb-caret"></span></span><span class="cb-slot"><span class="cb-skeleton"></span></span>';
      const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
      const animation = (selector, pseudo) => style(selector, pseudo).animationName;
      const transition = (selector, pseudo) => style(selector, pseudo).transitionDuration;
      const bar = document.createElement("div");
      bar.className = "cb-run__segs cb-run__segs--bar";
      status.append(bar);
      return JSON.stringify({
        flagged: document.documentElement.classList.contains("cb-software-compositing"),
        animations: [
          animation(".cb-run__dot", "::before"),
          animation(".cb-run__seg"),
          animation(".pane__sheen", "::before"),
          animation(".cb-caret"),
          animation(".cb-skeleton"),
        ],
        transitions: [transition(".cb-slot"), transition(".cb-run__seg"), transition(".cb-run__segs--bar", "::before")],
      });`,
    );
    const bench = startApp(WINDOW_BENCH, profile, fakeEngineEnv(profile.dir), ["main", script, ""]);
    const { code } = await bench.exited;
    assert.equal(code, 0, `stderr: ${bench.stderr().slice(-600)}`);
    const shown = JSON.parse(bench.stdout().split("\n")[0]);
    assert.equal(shown.flagged, software);
    if (software) {
      assert.deepEqual(shown.animations, ["none", "none", "none", "none", "none"]);
      assert.deepEqual(shown.transitions, ["0s", "0s", "0s"]);
    } else {
      assert.ok(shown.animations.every((name) => name !== "none"), JSON.stringify(shown.animations));
      assert.ok(shown.transitions.every((duration) => duration !== "0s"), JSON.stringify(shown.transitions));
    }
  });
});
