// The region picker's page against the real test host, real recognition and the fake engine:
// the scan key hides the main window and opens the picker over both monitors, a drag over
// rendered text is recognised and translated in the main window, small drags and clicks send
// nothing, Esc cancels once, and a refused command never leaves the picker up.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { fakeEngineEnv, launchBrowser, makeProfile, openWindow, startHost } from "./harness.mjs";

const SCANNED = "Scanned words arrive here";

/** A base64 PNG of width × height, white, with `text` drawn at (x, y) when given. */
function screenPng(width, height, text, x = 0, y = 0) {
  const draw = text ? ["-fill", "black", "-pointsize", "40", "-annotate", `+${x}+${y}`, text] : [];
  return execFileSync("convert", ["-size", `${width}x${height}`, "xc:white", ...draw, "png:-"]).toString("base64");
}

// Two monitors side by side; the text lies on the right one, its baseline at y = 330.
const MONITORS = [
  { x: 0, y: 0, scale: 1, png: screenPng(1200, 700, "Left monitor words", 100, 330) },
  { x: 1200, y: 0, scale: 1, png: screenPng(1200, 700, SCANNED, 100, 330) },
];

const pickerWindow = async (host) => (await host.windows()).find((window) => window.label === "ocr");
const mainWindow = async (host) => (await host.windows()).find((window) => window.label === "main");

/** Waits on the host's window list; the outer bound only keeps a broken host from hanging. */
async function until(probe, what) {
  const end = Date.now() + 20000;
  while (Date.now() < end) {
    if (await probe()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out waiting until ${what}`);
}

/**
 * Opens the picker's page at half the window's size and records every command it sends, in
 * order; commands named in `refuse` are answered with a failure instead of reaching the host.
 */
async function openPicker(browser, host, refuse = {}) {
  const window = await pickerWindow(host);
  assert.ok(window, "no picker window");
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: window.width / 2, height: window.height / 2 });
  const sent = [];
  await page.route("**/__ipc/invoke", async (route) => {
    const { cmd, args } = JSON.parse(route.request().postData());
    sent.push({ cmd, args });
    if (cmd === "marker") return route.fulfill({ json: { ok: true, value: null } });
    if (cmd in refuse) return route.fulfill({ json: { ok: false, error: refuse[cmd] } });
    return route.continue();
  });
  page.on("pageerror", (error) => assert.fail(String(error)));
  await page.goto(window.url);
  // Everything the page sent before this call reaches the recorder before it.
  const flush = () => page.evaluate(() => window.__PARLOWEN_IPC__.invoke("marker", {}));
  return { page, sent: () => sent.filter(({ cmd }) => cmd !== "marker"), flush };
}

const drawn = (page) => page.waitForFunction(() => document.getElementById("shot").width === window.innerWidth);

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
}

describe("region picker", () => {
  let profile;
  let host;
  let browser;
  let main;

  before(async () => {
    profile = makeProfile();
    host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir), LANG: "en_GB.UTF-8" });
    browser = await launchBrowser();
    main = await openWindow(browser, host.url);
    assert.equal((await host.control("screen", { monitors: MONITORS })).status, 200);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  async function scan() {
    assert.equal((await host.control("hotkey", { name: "scan" })).status, 200);
    await until(async () => Boolean(await pickerWindow(host)), "the picker opens");
  }

  it("spans both monitors, sends nothing for clicks and small drags, and translates the dragged text", async () => {
    await scan();
    const window = await pickerWindow(host);
    assert.deepEqual([window.title, window.width, window.height], ["Select a region", 2400, 700]);
    assert.equal((await mainWindow(host)).visible, false, "the main window stays up during the scan");

    const { page, sent, flush } = await openPicker(browser, host);
    await drawn(page);
    await page.mouse.click(700, 100);
    await drag(page, { x: 700, y: 100 }, { x: 703, y: 250 });
    await drag(page, { x: 700, y: 100 }, { x: 900, y: 102 });
    await flush();
    assert.deepEqual(sent().map(({ cmd }) => cmd), ["ocr_get_screen"]);
    assert.ok(await pickerWindow(host), "a small drag closed the picker");

    // From bottom right to top left, around the right monitor's text (canvas at half size).
    await drag(page, { x: 1180, y: 190 }, { x: 620, y: 120 });
    await until(async () => !(await pickerWindow(host)) && (await mainWindow(host)).visible, "the main window is back");
    const region = sent()[1];
    assert.equal(region.cmd, "ocr_region");
    assert.deepEqual(region.args, { x: 620 / 1200, y: 120 / 350, w: 560 / 1200, h: 70 / 350 });

    await main.waitForFunction((text) => document.getElementById("input").value === text, SCANNED);
    await main.waitForFunction(() => document.getElementById("ocr-note").classList.contains("visible"));
    assert.match(await main.textContent("#result"), new RegExp(SCANNED));
    await page.close();
  });

  it("cancels once on Esc and ignores input after it", async () => {
    await scan();
    const { page, sent, flush } = await openPicker(browser, host);
    await drawn(page);
    await page.keyboard.press("Escape");
    await until(async () => !(await pickerWindow(host)) && (await mainWindow(host)).visible, "Esc ends the scan");
    // Input after the choice is ignored: no second cancel, no region.
    await page.keyboard.press("Escape");
    await drag(page, { x: 620, y: 120 }, { x: 1180, y: 190 });
    await flush();
    assert.deepEqual(sent().map(({ cmd }) => cmd), ["ocr_get_screen", "ocr_cancel"]);
    await page.close();
  });

  it("falls back to cancel when the host refuses the picture or the region", async () => {
    for (const refused of ["ocr_get_screen", "ocr_region"]) {
      await scan();
      const { page, sent } = await openPicker(browser, host, { [refused]: "no screen capture in progress" });
      if (refused === "ocr_region") {
        await drawn(page);
        await drag(page, { x: 620, y: 120 }, { x: 1180, y: 190 });
      }
      await until(async () => !(await pickerWindow(host)) && (await mainWindow(host)).visible, `${refused} refused`);
      assert.deepEqual(sent().map(({ cmd }) => cmd).slice(-2), [refused, "ocr_cancel"], refused);
      await page.close();
    }
  });

  it("refuses monitor geometry the picker cannot show with the capture's message, and the host goes on", async () => {
    const dot = screenPng(4, 4);
    const layouts = [
      [{ x: 0, y: 0, scale: 1, png: dot }, { x: 2000000000, y: 0, scale: 1, png: dot }],
      [{ x: 0, y: 0, scale: 1, png: dot }, { x: 0, y: 10, scale: 1e30, png: dot }],
      [{ x: -2147483648, y: 0, scale: 1, png: dot }, { x: 2147483647, y: 0, scale: 1, png: dot }],
    ];
    try {
      for (const monitors of layouts) {
        assert.equal((await host.control("screen", { monitors })).status, 200);
        const error = main.evaluate(
          () =>
            new Promise((resolve) => {
              const ipc = window.__PARLOWEN_IPC__;
              ipc.listen("ocr-error", ipc.transformCallback(resolve, true));
            }),
        );
        assert.equal((await host.control("hotkey", { name: "scan" })).status, 200);
        const ended = host.exited.then((how) => `the host ended: ${JSON.stringify(how)}`);
        assert.match(await Promise.race([error, ended]), /^screen capture failed: the monitors span \d+ × \d+ pixels, more than the region picker can show$/);
        assert.equal((await mainWindow(host)).visible, true);
        assert.equal(await pickerWindow(host), undefined);
      }
    } finally {
      assert.equal((await host.control("screen", { monitors: MONITORS })).status, 200);
    }
    // The same host still scans.
    await scan();
    assert.equal((await host.control("close", { label: "ocr" })).body.closed, true);
  });

  it("ends the scan as a cancel when the window manager closes the picker", async () => {
    await scan();
    assert.equal((await host.control("close", { label: "ocr" })).body.closed, true);
    assert.equal((await mainWindow(host)).visible, true);
    assert.equal(await pickerWindow(host), undefined);
  });
});
