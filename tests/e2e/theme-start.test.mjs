// The theme chosen in Settings on every page from its first paint: the main window and the
// popup take it before their modules have loaded, and an open popup follows a later choice.
import { after, before, describe, it } from "node:test";
import { existsSync, mkdirSync, readFileSync, watch } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

// The design system's page background and the popup's card in each scheme.
const BACKGROUND = { dark: "rgb(11, 14, 19)", light: "rgb(246, 244, 239)" };
const SURFACE = { dark: "rgb(20, 25, 36)", light: "rgb(255, 254, 251)" };

/**
 * Opens `url` with every module script held back, as on a slow start, and reads the theme the
 * parsed page shows then on `painted`; the modules are let through afterwards.
 */
async function themeBeforeModules(browser, url, painted) {
  const page = await browser.context.newPage();
  const held = [];
  let heldOne;
  const firstHeld = new Promise((resolve) => (heldOne = resolve));
  let holding = true;
  await page.route(/\/assets\/.*\.js$/, (route) => {
    if (!holding) return route.continue();
    held.push(route);
    heldOne();
  });
  await page.goto(url, { waitUntil: "commit" });
  await firstHeld;
  await page.waitForFunction(
    (selector) => document.querySelector(selector) !== null && [...document.querySelectorAll("link[rel=stylesheet]")].every((link) => link.sheet),
    painted,
  );
  const shown = await page.evaluate((selector) => ({
    theme: document.documentElement.getAttribute("data-theme"),
    background: getComputedStyle(document.querySelector(selector)).backgroundColor,
    modulesRan: Boolean(document.getElementById("main-ui") || document.getElementById("quick-out")),
  }), painted);
  holding = false;
  await Promise.all(held.map((route) => route.continue()));
  return { page, shown };
}

describe("the stored theme from the first paint", () => {
  let profile;
  let host;
  let browser;
  let main;
  before(async () => {
    profile = makeProfile();
    host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir) });
    browser = await launchBrowser();
    main = await browser.context.newPage();
    await main.goto(host.url);
    await main.waitForSelector("#main-ui.visible");
    await main.click("#tab-settings");
    await main.selectOption("#set-theme", "dark");
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  // The bound only ends a run where the colour never comes; it is met in well under a second.
  it("tells the shell the main window's background for the next start, and a later choice too", { timeout: 60_000 }, async () => {
    const folder = join(profile.dir, ".parlowen");
    mkdirSync(folder, { recursive: true });
    const kept = join(folder, "window-background");
    const read = () => (existsSync(kept) ? readFileSync(kept, "utf8") : "");
    /** Resolves once the kept colour is `color`, checked on every change in the folder. */
    const keptBecomes = (color) =>
      new Promise((resolve) => {
        const watcher = watch(folder, () => {
          if (read() !== color) return;
          watcher.close();
          resolve();
        });
        if (read() === color) {
          watcher.close();
          resolve();
        }
      });
    await keptBecomes("#0b0e13\n");
    await main.selectOption("#set-theme", "light");
    await keptBecomes("#f6f4ef\n");
    await main.selectOption("#set-theme", "dark");
    await keptBecomes("#0b0e13\n");
  });

  it("paints the main window dark before its modules have run", async () => {
    const { page, shown } = await themeBeforeModules(browser, host.url, "body");
    assert.deepEqual(shown, { theme: "dark", background: BACKGROUND.dark, modulesRan: false });
    await page.waitForSelector("#main-ui.visible");
    await page.close();
  });

  it("paints the popup dark before its modules have run, and follows a later choice while open", async () => {
    await host.control("clipboard", { text: "A sentence." });
    assert.equal((await host.control("hotkey", { name: "translate" })).status, 200);
    const popup = (await host.windows()).find((window) => window.label === "quick");
    assert.ok(popup, "no popup window after the translate key");
    const { page, shown } = await themeBeforeModules(browser, popup.url, "#quick");
    assert.deepEqual(shown, { theme: "dark", background: SURFACE.dark, modulesRan: false });

    await page.waitForSelector("#quick-out");
    await main.selectOption("#set-theme", "light");
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("quick")).backgroundColor), SURFACE.light);
    await main.selectOption("#set-theme", "system");
    await page.waitForFunction(() => !document.documentElement.hasAttribute("data-theme"));
  });
});
