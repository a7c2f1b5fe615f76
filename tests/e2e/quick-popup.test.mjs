// The quick popup's page against the real test host and the fake engine: the translate
// hotkey's first text on a cold page, the remembered target, superseded runs, copy,
// engine failures, the keys that put the popup away and the bar that moves it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { engineRequests, fakeEngineEnv, holdEngine, launchBrowser, makeProfile, releaseEngine, startHost } from "./harness.mjs";

/** Polls a condition outside the page, such as the host's windows, with a generous bound. */
async function waitUntil(condition, what, limit = 30000) {
  const end = Date.now() + limit;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function popupWindow(host) {
  return (await host.windows()).find((window) => window.label === "quick");
}

describe("quick popup", () => {
  let profile;
  let env;
  let host;
  let browser;
  let page;

  before(async () => {
    profile = makeProfile();
    // The first answer waits for the test, so a change of target lands while it runs.
    env = fakeEngineEnv(profile.dir, { script: ["request hold text SUPERSEDED"] });
    holdEngine(env);
    host = await startHost({ ...profile.env, ...env });
    browser = await launchBrowser();
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("opens on the translate key and translates the first text once its page has loaded", async () => {
    await host.control("clipboard", { text: "  The first copied sentence.  " });
    assert.equal((await host.control("hotkey", { name: "translate" })).status, 200);
    const popup = await popupWindow(host);
    assert.ok(popup, "no popup window after the translate key");
    assert.equal(popup.title, "Parlowen");
    assert.deepEqual([popup.width, popup.height], [460, 300]);

    // The page is opened only now, well after the host built the window: the text waits for it.
    page = await browser.context.newPage();
    page.on("pageerror", (error) => assert.fail(String(error)));
    await page.goto(popup.url);
    await page.waitForFunction(() => document.getElementById("quick-src")?.textContent === "The first copied sentence.");
    assert.equal(await page.inputValue("#quick-to"), "spa_Latn");
  });

  it("drops a run superseded by a change of target and remembers the target", async () => {
    // Everything the result line ever shows, to prove the slow first run never appears.
    await page.evaluate(() => {
      window.__shown = [];
      const out = document.getElementById("quick-out");
      new MutationObserver(() => window.__shown.push(out.textContent)).observe(out, { childList: true, characterData: true, subtree: true });
    });
    await waitUntil(() => engineRequests(env).length === 1, "the first text at the engine");
    // The change supersedes the held run at once; its late answer must not show.
    await page.selectOption("#quick-to", "fra_Latn");
    releaseEngine(env);
    await page.waitForFunction(() => document.getElementById("quick-out").textContent.includes("The first copied sentence."));
    const shown = await page.evaluate(() => window.__shown);
    assert.ok(!shown.some((text) => text.includes("SUPERSEDED")), shown.join(" | "));
    assert.equal(await page.evaluate(() => document.getElementById("quick-copy").disabled), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("parlowen.quick.target")), "fra_Latn");

    await page.reload();
    await page.waitForFunction(() => document.getElementById("quick-out")?.textContent === "Press Ctrl+Shift+T with text copied.");
    assert.equal(await page.inputValue("#quick-to"), "fra_Latn");
  });

  it("translates each later press into the shown popup and copies the result", async () => {
    await host.control("clipboard", { text: "A second sentence arrives." });
    await host.control("hotkey", { name: "translate" });
    await page.waitForFunction(() => document.getElementById("quick-out").textContent.includes("A second sentence arrives."));
    const result = await page.textContent("#quick-out");
    await page.click("#quick-copy");
    await page.waitForFunction(() => document.getElementById("quick-status").textContent === "Copied.");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), result);

    // A clipboard without text changes nothing.
    await host.control("clipboard", { text: "  \n " });
    await host.control("hotkey", { name: "translate" });
    assert.equal(await page.textContent("#quick-out"), result);
  });

  it("shows the install hint when the engine is gone, and keeps Copy off", async () => {
    rmSync(env.PARLOWEN_ENGINE_MODEL);
    await host.control("clipboard", { text: "This one cannot be translated." });
    await host.control("hotkey", { name: "translate" });
    await page.waitForFunction(
      () => document.getElementById("quick-out").textContent.startsWith("The language pack is not installed yet. "),
    );
    assert.equal(await page.evaluate(() => document.getElementById("quick-copy").disabled), true);
    assert.equal(await page.textContent("#quick-status"), "");
  });

  it("hides on Esc and on ✕, and Open hands the text to the main window", async () => {
    for (const act of [() => page.keyboard.press("Escape"), () => page.click("#quick-close")]) {
      await host.control("hotkey", { name: "translate" });
      assert.equal((await popupWindow(host)).visible, true);
      await act();
      await waitUntil(async () => !(await popupWindow(host)).visible, "the popup hidden");
    }

    await host.control("hotkey", { name: "translate" });
    const main = await browser.context.newPage();
    await main.goto(host.url);
    await main.evaluate(() => window.__PARLOWEN_TEST_EVENTS__);
    await page.click("#quick-expand");
    await main.waitForFunction(() => document.getElementById("input")?.value === "This one cannot be translated.");
    const windows = await host.windows();
    assert.equal(windows.find((w) => w.label === "quick").visible, false);
    assert.equal(windows.find((w) => w.label === "main").visible, true);
    assert.equal(windows.filter((w) => w.label === "quick").length, 1, "the popup is reused, never built twice");
  });

  it("asks the shell to move the window for a primary press on the bar itself only", async () => {
    const drags = [];
    await page.route("**/__ipc/invoke", (route) => {
      const { cmd } = JSON.parse(route.request().postData());
      drags.push(cmd);
      return cmd === "marker" ? route.fulfill({ json: { ok: true, value: null } }) : route.continue();
    });
    // The bar shows between its controls: the select takes all the free width.
    const points = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const middle = (rect) => ({ x: (rect.left + rect.right) / 2, y: (rect.top + rect.bottom) / 2 });
      const select = box("quick-to");
      const open = box("quick-expand");
      return { bar: { x: (select.right + open.left) / 2, y: middle(open).y }, source: middle(box("quick-src")) };
    });
    const press = async (point, button = "left") => {
      await page.mouse.move(point.x, point.y);
      await page.mouse.down({ button });
      await page.mouse.up({ button });
    };
    await press(points.bar, "right");
    await press(points.source);
    await press(points.bar);
    // Whatever the presses sent reaches the recorder before this call.
    await page.evaluate(() => window.__PARLOWEN_IPC__.invoke("marker", {}));
    assert.deepEqual(drags.filter((cmd) => cmd !== "marker"), ["shell:start-window-drag"]);
    const end = Date.now() + 10000;
    while ((await popupWindow(host)).drags === 0 && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    assert.equal((await popupWindow(host)).drags, 1);
    await page.unroute("**/__ipc/invoke");
  });
});
