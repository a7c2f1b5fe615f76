// A PDF translated in the real desktop window: chosen through the system's file chooser, read
// by the embedded PDF library and its worker inside WebKitGTK, translated by the fake engine
// and saved through the window's download into Downloads. The screenshot is kept under the
// build folder as a CI artifact.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { PDFDocument, StandardFonts } from "pdf-lib";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { clipboard, sleep, waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");
const ARTIFACTS = process.env.PARLOWEN_ARTIFACTS ?? join(dirname(APP), "artifacts");

async function minutesPdf(path) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  doc.addPage([600, 800]).drawText("The meeting starts at nine.", { x: 50, y: 720, size: 14, font });
  writeFileSync(path, await doc.save());
}

/** The window's geometry: its top-left corner on the screen and its size. */
function geometry(id) {
  const info = x("xwininfo", "-id", id);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1] ?? NaN);
  return { left: read("Absolute upper-left X"), top: read("Absolute upper-left Y"), width: read("Width") };
}

describe("a PDF in the desktop window", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("is chosen, read, translated and saved as text", async () => {
    const pdf = join(profile.dir, "minutes.pdf");
    await minutesPdf(pdf);
    const saved = join(profile.dir, "Downloads", "minutes.es.txt");
    const engine = fakeEngineEnv(profile.dir);
    const child = spawn(APP, [], {
      env: {
        ...process.env,
        ...profile.env,
        ...engine,
        XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
        USERPROFILE: "",
        GTK_USE_PORTAL: "0",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    try {
      const id = await waitFor(() => windowOf(child.pid));
      assert.ok(id, `no window; stderr: ${stderr}`);
      // Keys sent before the page built its interface are lost: first type into the Translate
      // tab until the input reads the text back, then show the PDF tab.
      const ready = await waitFor(() => {
        x("xdotool", "windowactivate", "--sync", id);
        x("xdotool", "key", "--clearmodifiers", "ctrl+1");
        x("xdotool", "type", "--delay", "20", "ready");
        x("xdotool", "key", "--clearmodifiers", "ctrl+a");
        x("xdotool", "key", "--clearmodifiers", "ctrl+c");
        return clipboard() === "ready";
      }, 60000);
      assert.ok(ready, `the page never took keys; stderr: ${stderr}`);
      const others = () =>
        x("xdotool", "search", "--onlyvisible", "--pid", String(child.pid), "--name", ".")
          .trim()
          .split("\n")
          .filter((w) => w && w !== id);
      const chooser = await waitFor(async () => {
        x("xdotool", "windowactivate", "--sync", id);
        x("xdotool", "key", "--clearmodifiers", "ctrl+6");
        await sleep(300);
        // The drop zone sits at the top of the centred PDF column, under the target picker.
        const { left, top, width } = geometry(id);
        x("xdotool", "mousemove", "--sync", String(left + Math.round(width / 2)), String(top + 240), "click", "1");
        return waitFor(() => others()[0], 3000);
      }, 60000);
      assert.ok(chooser, `no file chooser opened; stderr: ${stderr}`);
      x("xdotool", "windowactivate", "--sync", chooser);
      x("xdotool", "key", "--clearmodifiers", "ctrl+l");
      x("xdotool", "type", "--delay", "20", pdf);
      // The first Return may only close the path's completion list.
      const closed = await waitFor(async () => {
        x("xdotool", "windowactivate", "--sync", chooser);
        x("xdotool", "key", "--clearmodifiers", "Return");
        return waitFor(() => others().length === 0, 3000);
      }, 20000);
      if (!closed) {
        mkdirSync(ARTIFACTS, { recursive: true });
        x("import", "-window", "root", join(ARTIFACTS, "desktop-pdf-chooser.png"));
      }
      assert.ok(closed, "the file chooser stayed open");

      // The actions row under the drop zone of the 980 × 680 window: Translate first, then Save
      // the translation once a page is done (Stop is hidden again by then).
      const click = (dx, dy) => {
        const { left, top, width } = geometry(id);
        x("xdotool", "windowactivate", "--sync", id);
        x("xdotool", "mousemove", "--sync", String(left + Math.round(width / 2) + dx), String(top + dy), "click", "1");
      };
      // The page may still be reading the file when the chooser closes, and Translate does
      // nothing until it is read: press it until the engine is asked for the page's sentence.
      const asked = await waitFor(async () => {
        click(-325, 344);
        return waitFor(() => existsSync(engine.FAKE_ENGINE_LOG) && readFileSync(engine.FAKE_ENGINE_LOG, "utf8").includes("The meeting starts"), 3000);
      }, 60000);
      assert.ok(asked, `Translate never reached the engine; stderr: ${stderr}`);
      const downloaded = await waitFor(async () => {
        click(-187, 344);
        return waitFor(() => existsSync(saved), 3000);
      }, 90000);
      mkdirSync(ARTIFACTS, { recursive: true });
      x("import", "-window", "root", join(ARTIFACTS, "desktop-pdf.png"));
      assert.ok(downloaded, `no ${saved}; stderr: ${stderr}`);
      const text = await waitFor(() => {
        const content = readFileSync(saved, "utf8");
        return content.endsWith("\n") ? content : undefined;
      });
      assert.match(text, /^— page 1 —\n\n\[fake spa_Latn\] The meeting starts at nine\.\n$/);
    } finally {
      child.kill("SIGTERM");
    }
  });
});
