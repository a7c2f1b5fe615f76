// The main window's layout with tall tab content, at the default size and at the minimum: the
// app bar and the tab strip keep their place, and a tab's content scrolls in its own area
// instead of pushing the strip away or drawing its controls over each other.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

const SIZES = [
  { width: 980, height: 680 },
  { width: 640, height: 480 },
];

// Buttons drawn on purpose over a corner of the pane they belong to.
const OVERLAYS = new Set(["input × mic", "result × speak"]);

// Each sentence's answer drops its number, so every one of them ends in a warning.
const COUNTED = Array.from({ length: 8 }, (_, i) => `In garden number ${i + 3} I counted ${i + 13} cats under the old apple trees today.`);

/** What the window shows: the strip's and each tab's rectangles, and every pair of controls that overlap. */
function layoutOf(page) {
  return page.evaluate((overlays) => {
    // The part of an element not clipped by a scrolling or clipping ancestor, nor by the window.
    const visibleRect = (element) => {
      let { left, top, right, bottom } = element.getBoundingClientRect();
      for (let box = element.parentElement; box; box = box.parentElement) {
        const style = getComputedStyle(box);
        if (style.overflowX === "visible" && style.overflowY === "visible") continue;
        const clip = box.getBoundingClientRect();
        left = Math.max(left, clip.left);
        top = Math.max(top, clip.top);
        right = Math.min(right, clip.right);
        bottom = Math.min(bottom, clip.bottom);
      }
      right = Math.min(right, innerWidth);
      bottom = Math.min(bottom, innerHeight);
      return right - left >= 1 && bottom - top >= 1 ? { left, top, right, bottom } : null;
    };
    const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
    const name = (element) => element.id || `${element.tagName.toLowerCase()}.${element.className}`;
    const strip = document.querySelector(".view-tabs");
    const panel = document.querySelector('[role="tabpanel"]:not([hidden])');
    const controls = [
      ...document.querySelectorAll(".app-bar button, .view-tabs [role=tab]"),
      ...panel.querySelectorAll('button, select, input:not([type=hidden]):not([type=file]), textarea, [role=textbox], #run-status, #warnings'),
    ].filter(shown);
    const rects = controls.map((element) => ({ name: name(element), rect: visibleRect(element) })).filter((c) => c.rect);
    const overlaps = [];
    for (let i = 0; i < rects.length; i++) {
      for (let j = i + 1; j < rects.length; j++) {
        const a = rects[i].rect;
        const b = rects[j].rect;
        // A pixel of shared edge is rounding, not a control drawn over another.
        const pair = `${rects[i].name} × ${rects[j].name}`;
        if (overlays.includes(pair)) continue;
        if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1) {
          overlaps.push(pair);
        }
      }
    }
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    return {
      strip: box(strip),
      tabs: [...strip.querySelectorAll("[role=tab]")].map((tab) => ({ name: tab.id, rect: box(tab), visible: visibleRect(tab) })),
      overlaps,
      panelScrolls: panel.scrollHeight > panel.clientHeight,
    };
  }, [...OVERLAYS]);
}

function assertStripWhole(layout, label) {
  assert.ok(layout.strip.bottom - layout.strip.top >= 20, `${label}: the tab strip is ${layout.strip.bottom - layout.strip.top}px high`);
  for (const tab of layout.tabs) {
    const { rect, visible } = tab;
    const whole =
      visible &&
      Math.abs(visible.left - rect.left) < 1 &&
      Math.abs(visible.right - rect.right) < 1 &&
      Math.abs(visible.top - rect.top) < 1 &&
      Math.abs(visible.bottom - rect.bottom) < 1;
    assert.ok(whole, `${label}: ${tab.name} is not fully visible: ${JSON.stringify(tab)}`);
  }
  assert.deepEqual(layout.overlaps, [], `${label}: controls drawn over each other`);
}

describe("the tab strip and the tabs' content with tall content", () => {
  let profile;
  let host;
  let browser;
  let page;
  before(async () => {
    profile = makeProfile();
    const env = fakeEngineEnv(profile.dir, { script: COUNTED.map(() => "request text Ich zählte Katzen unter den Apfelbäumen.") });
    host = await startHost({ ...profile.env, ...env });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize(SIZES[0]);
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("keeps the strip whole on Translate with many warnings", async () => {
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "deu_Latn");
    await page.fill("#input", COUNTED.join(" "));
    await page.click("#translate");
    await page.waitForFunction(() => document.getElementById("stop").hidden && document.querySelectorAll("#warnings p").length >= 8);
    for (const size of SIZES) {
      await page.setViewportSize(size);
      assertStripWhole(await layoutOf(page), `Translate at ${size.width} × ${size.height}`);
    }
  });

  it("keeps the strip whole on Settings", async () => {
    await page.click("#tab-settings");
    await page.waitForSelector("#set-engine dt");
    for (const size of SIZES) {
      await page.setViewportSize(size);
      assertStripWhole(await layoutOf(page), `Settings at ${size.width} × ${size.height}`);
    }
  });

  it("keeps the strip whole on History with large entries, the list scrolling in its own area", async () => {
    await page.evaluate(async () => {
      const open = indexedDB.open("parlowen-history-v1", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("history", { keyPath: "id" }).createIndex("ts", "ts");
      const db = await new Promise((resolve, reject) => {
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const put = db.transaction("history", "readwrite");
      const paragraph = "A long remembered passage of text that goes on and on across the row. ".repeat(300);
      for (let i = 0; i < 6; i++) {
        put.objectStore("history").put({ id: `h${i}`, ts: Date.now() - i, pinned: false, source: "eng_Latn", target: "deu_Latn", sourceText: paragraph, resultText: paragraph });
      }
      await new Promise((resolve, reject) => {
        put.oncomplete = resolve;
        put.onerror = () => reject(put.error);
      });
      db.close();
    });
    await page.click("#tab-history");
    // The Translate run above left an entry of its own.
    await page.waitForFunction(() => document.querySelectorAll("#hist-list .hist-row").length === 7);
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const layout = await layoutOf(page);
      assertStripWhole(layout, `History at ${size.width} × ${size.height}`);
      assert.ok(layout.panelScrolls, "the History tab scrolls inside its own area");
    }
  });
});
