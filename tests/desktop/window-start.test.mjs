// The main window's first frame under X: with a dark background kept from the last run it starts
// dark, before its page has painted; without one it starts light, as the page then paints.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startApp } from "./app.mjs";
import { waitFor, windowOf, x } from "./x11.mjs";

const APP = process.env.PARLOWEN_APP ?? join(ROOT, "build/parlowen");

/** The brightness (0 to 255) of the window's middle pixel in its first frame the X server gives. */
function middleBrightness(id) {
  const geometry = x("xwininfo", "-id", id);
  const width = Number(/Width: (\d+)/.exec(geometry)?.[1] ?? 0);
  const height = Number(/Height: (\d+)/.exec(geometry)?.[1] ?? 0);
  const pixel = x("import", "-window", id, "-crop", `1x1+${Math.floor(width / 2)}+${Math.floor(height / 2)}`, "-depth", "8", "txt:-");
  const [, r, g, b] = /\((\d+),(\d+),(\d+)/.exec(pixel) ?? [];
  return r === undefined ? undefined : (Number(r) + Number(g) + Number(b)) / 3;
}

async function firstFrame(profile) {
  const app = startApp(APP, profile, fakeEngineEnv(profile.dir));
  try {
    const id = await waitFor(() => windowOf(app.child.pid));
    assert.ok(id, `no window; stderr: ${app.stderr()}`);
    const brightness = middleBrightness(id);
    assert.notEqual(brightness, undefined, "the window could not be read");
    return brightness;
  } finally {
    await app.stop();
  }
}

describe("the main window's first frame", () => {
  const profile = makeProfile();
  after(() => profile.remove());
  const kept = join(profile.dir, ".parlowen", "window-background");

  it("is in the background kept from the last run, and light without one", async () => {
    mkdirSync(join(profile.dir, ".parlowen"), { recursive: true });
    // The dark theme's page background, as the page reported it last time.
    writeFileSync(kept, "#0b0e13\n");
    const dark = await firstFrame(profile);
    assert.ok(dark < 40, `first frame brightness ${dark} with a dark background kept`);

    rmSync(kept);
    const light = await firstFrame(profile);
    assert.ok(light > 200, `first frame brightness ${light} with nothing kept`);
  });
});
