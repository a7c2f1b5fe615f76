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
import { sleep, waitFor, windowOf, x } from "./x11.mjs";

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
    const child = spawn(APP, [], {
      env: {
        ...process.env,
        ...profile.env,
        ...fakeEngineEnv(profile.dir),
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
      // Keys sent before the page built its interface are lost, so the tab is asked for until
      // the file chooser it leads to opens.
      const chooser = await waitFor(async () => {
        x("xdotool", "windowactivate", "--sync", id);
        x("xdotool", "key", "--clearmodifiers", "ctrl+6");
        await sleep(200);
        // The drop zone sits at the top of the centred PDF column, under the target picker.
        const { left, top, width } = geometry(id);
        x("xdotool", "mousemove", "--sync", String(left + Math.round(width / 2)), String(top + 250), "click", "1");
        return x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(child.pid), "--name", "^(Open File|Open Files|Select)").trim().split("\n")[0] || undefined;
      }, 60000);
      assert.ok(chooser, `no file chooser opened; stderr: ${stderr}`);
      x("xdotool", "windowactivate", "--sync", chooser);
      x("xdotool", "key", "--clearmodifiers", "ctrl+l");
      x("xdotool", "type", "--delay", "20", pdf);
      x("xdotool", "key", "--clearmodifiers", "Return");
      const closed = await waitFor(() => !x("xdotool", "search", "--onlyvisible", "--pid", String(child.pid), "--name", "^(Open File|Open Files|Select)").trim(), 20000);
      assert.ok(closed, "the file chooser stayed open");

      // From the drop zone the next stop is the run button, enabled now that a PDF is chosen.
      x("xdotool", "windowactivate", "--sync", id);
      x("xdotool", "key", "--clearmodifiers", "Tab");
      x("xdotool", "key", "--clearmodifiers", "Return");
      // Save is shown once the page is done; Tab from the run button reaches it.
      const downloaded = await waitFor(() => {
        x("xdotool", "key", "--clearmodifiers", "shift+Tab");
        x("xdotool", "key", "--clearmodifiers", "Tab");
        x("xdotool", "key", "--clearmodifiers", "Tab");
        x("xdotool", "key", "--clearmodifiers", "Return");
        return existsSync(saved);
      }, 90000);
      mkdirSync(ARTIFACTS, { recursive: true });
      x("import", "-window", id, join(ARTIFACTS, "desktop-pdf.png"));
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
