// The main window's page against the real test host and the fake engine: whole runs,
// Stop, host failures, host events, untrusted text, themes and motion.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { TESTHOST, fakeEngineEnv, holdEngine, launchBrowser, makeProfile, openWindow, releaseEngine, startHost } from "./harness.mjs";

const ARTIFACTS = process.env.PARLOWEN_ARTIFACTS ?? join(dirname(TESTHOST), "artifacts");
const EVIL = "<img src=x onerror=alert(1)>";

/** One host with the fake engine and one browser; `script` is the engine's behaviour script. */
async function session({ script = [], engine = true, judge = false, modelGone = false } = {}) {
  const profile = makeProfile();
  const env = engine ? fakeEngineEnv(profile.dir, { script, judge }) : {};
  const host = await startHost({ ...profile.env, ...env });
  const requests = () =>
    existsSync(env.FAKE_ENGINE_LOG ?? "") ? readFileSync(env.FAKE_ENGINE_LOG, "utf8").split("\n").filter((l) => l.split("\t")[1] === "stdin").length : 0;
  const browser = await launchBrowser();
  return {
    host,
    browser,
    open: async (setup) => {
      const page = await browser.context.newPage();
      page.on("dialog", (dialog) => {
        page.dialogs = (page.dialogs ?? 0) + 1;
        return dialog.dismiss();
      });
      if (setup) await setup(page);
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      page.errors = errors;
      await page.goto(host.url);
      await page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
      await page.evaluate(() => window.__PARLOWEN_TEST_EVENTS__);
      await page.waitForSelector("#main-ui.visible");
      // The start-up check saw the model; it is gone before the first run.
      if (modelGone) rmSync(env.PARLOWEN_ENGINE_MODEL);
      return page;
    },
    logDir: profile.dir,
    emit: (event, payload) => host.control("emit", { event, payload }),
    /** Request lines the engine has read so far. */
    requests,
    /** While held, engine answers scripted as "hold" wait. */
    hold: () => holdEngine(env),
    release: () => releaseEngine(env),
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

/** Records every headline, detail and fraction the run status shows, from now on. */
function recordStatus(page) {
  return page.evaluate(() => {
    const status = document.getElementById("run-status");
    const log = { headlines: [], details: [], fractions: [], phases: [], slotsAtPlanning: -1 };
    window.__runLog = log;
    const note = () => {
      const headline = status.querySelector(".cb-run__headline")?.textContent;
      const detail = status.querySelector(".cb-run__detail")?.textContent;
      const fraction = status.style.getPropertyValue("--cb-run-fraction");
      if (headline && log.headlines.at(-1) !== headline) log.headlines.push(headline);
      if (detail && log.details.at(-1) !== detail) log.details.push(detail);
      if (fraction) log.fractions.push(Number(fraction));
      if (status.dataset.phase && log.phases.at(-1) !== status.dataset.phase) log.phases.push(status.dataset.phase);
      // The slots must be there by the first phase after planning, before any sentence is final.
      if (status.dataset.phase && status.dataset.phase !== "planning" && log.slotsAtPlanning < 0) {
        log.slotsAtPlanning = document.querySelectorAll("#result .cb-slot").length;
      }
    };
    new MutationObserver(note).observe(status, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}

/** Waits for a condition outside the page, such as a line in the engine's log. */
async function waitUntil(condition, limit = 20000) {
  const end = Date.now() + limit;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`not reached within ${limit} ms: ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function typeAndRun(page, text) {
  await page.fill("#input", text);
  await page.press("#input", "Control+Enter");
}

const idle = (page) => page.waitForFunction(() => document.getElementById("translate").textContent === "Translate" && !document.getElementById("translate").disabled, null, { timeout: 20000 });

const state = (page) =>
  page.evaluate(() => ({
    result: document.getElementById("result").textContent,
    placeholder: document.getElementById("result").classList.contains("placeholder"),
    slots: [...document.querySelectorAll("#result .cb-slot")].map((s) => [s.dataset.stage, s.textContent]),
    warnings: [...document.querySelectorAll("#warnings p")].map((p) => p.textContent),
    error: document.getElementById("error").textContent,
    errorShown: document.getElementById("error").classList.contains("visible"),
    chip: document.getElementById("chip").classList.contains("visible") ? document.getElementById("chip-text").textContent : null,
    ocrNote: document.getElementById("ocr-note").classList.contains("visible"),
    stopHidden: document.getElementById("stop").hidden,
    phase: document.getElementById("run-status").dataset.phase,
    headline: document.querySelector("#run-status .cb-run__headline")?.textContent,
    input: document.getElementById("input").value,
    // Pictures that outside text could have brought in; the Pictures tab's own preview is not one.
    images: document.querySelectorAll("img:not(#pics-preview)").length,
  }));

describe("a whole run through the real host", () => {
  const sentences = [
    // Long enough that segmentation keeps each one apart instead of merging short neighbours.
    "The first paragraph starts here, and it goes on for a while so that it stands as a sentence of its own in the plan.",
    "It has a second sentence too, which is also long enough that the segmenter keeps it apart from its neighbours here.",
    "I counted 3 cats in the garden.",
    "The second paragraph is short but real, or rather it is long enough now to stay a sentence on its own in the run.",
    ...Array.from({ length: 8 }, (_, i) => `Sentence number ${["one", "two", "three", "four", "five", "six", "seven", "eight"][i]} of the long second paragraph keeps going for a good while, so it stays apart.`),
    "It ends the text, with one more long sentence that the segmenter has no reason at all to join with the one before.",
  ];
  let s;
  let page;
  before(async () => {
    // 150 ms per sentence so the estimate can be measured; the third answer drops its number.
    // One answer per sentence of the streamed run, then held ones for the run started after it.
    s = await session({
      script: [
        "request delay 150 ok",
        "request delay 150 ok",
        "request delay 150 text Ich zählte Katzen im Garten.",
        ...Array(10).fill("request delay 150 ok"),
        ...Array(20).fill("request hold ok"),
      ],
    });
    page = await s.open();
  });
  after(() => s?.close());

  it("starts with the pickers filled and the launch languages applied", async () => {
    const pickers = await page.evaluate(() => ({
      from: [document.getElementById("from").options.length, document.getElementById("from").value, document.getElementById("from").options[0].textContent],
      to: [document.getElementById("to").options.length, document.getElementById("to").value],
      tabs: [...document.querySelectorAll("[role=tab]")].map((t) => t.textContent),
    }));
    assert.deepEqual(pickers, {
      from: [67, "auto", "Auto-detect"],
      to: [66, "fas_Arab"],
      tabs: ["Translate", "Subtitles", "Dub", "Documents", "Pictures", "PDF", "Batch", "Glossary", "History", "Settings"],
    });
  });

  it("streams from Ctrl+Enter to the final text with paragraphs, warnings and the chip", async () => {
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "deu_Latn");
    await recordStatus(page);
    await typeAndRun(page, `${sentences.slice(0, 3).join(" ")}\n\n${sentences.slice(3).join(" ")}`);
    await idle(page);
    const end = await state(page);
    const log = await page.evaluate(() => window.__runLog);

    assert.equal(log.slotsAtPlanning, sentences.length, "one slot per source sentence as soon as the run is planned");
    assert.equal(end.slots.length, sentences.length);
    assert.ok(end.slots.every(([stage]) => stage === "done"));
    assert.equal(end.slots[2][1], "Ich zählte Katzen im Garten.");
    // the finished text keeps its blank line between the paragraphs
    const paragraphs = end.result.split("\n\n");
    assert.equal(paragraphs.length, 2, JSON.stringify(end.result));
    assert.ok(paragraphs[0].includes("Ich zählte Katzen") && paragraphs[1].includes("It ends the text, with one more long sentence"));
    assert.ok(end.warnings.length >= 1 && end.warnings.every((w) => w.startsWith("⚠ ")), JSON.stringify(end.warnings));
    assert.ok(end.warnings.includes("⚠ check the number 3"), JSON.stringify(end.warnings));
    assert.match(end.chip, /^on-device · \d+\.\ds · best$/);
    assert.equal(end.ocrNote, false);
    assert.equal(end.stopHidden, true);

    assert.equal(log.phases[0], "planning");
    assert.ok(log.phases.includes("translating"));
    assert.equal(log.phases.at(-1), "done");
    // The status line is drawn once a frame, so a loaded machine may finish the first sentence
    // before its headline is drawn; some sentence's headline shows while the run is on.
    const sentenceNumbers = log.headlines
      .map((h) => new RegExp(`^Translating sentence (\\d+) of ${sentences.length}$`).exec(h)?.[1])
      .filter(Boolean)
      .map(Number);
    assert.ok(sentenceNumbers.length && sentenceNumbers.every((n) => n >= 1 && n <= sentences.length), JSON.stringify(log.headlines));
    assert.match(log.headlines.at(-1), new RegExp(`^Done · ${sentences.length} sentences · \\d+s$`));
    assert.ok(log.details.some((d) => / left$/.test(d)), `an estimate: ${JSON.stringify(log.details)}`);
    for (let i = 1; i < log.fractions.length; i++) {
      assert.ok(log.fractions[i] >= log.fractions[i - 1], `fraction went back: ${log.fractions}`);
    }
    assert.equal(log.fractions.at(-1), 1);
    assert.deepEqual(page.errors, []);
  });

  it("ignores a blank input and a start during a run", async () => {
    await typeAndRun(page, "   \n  ");
    assert.equal((await state(page)).headline.startsWith("Done"), true);
    // the engine holds its answer, so the presses below land while the run is on
    s.hold();
    const before = s.requests();
    await typeAndRun(page, "One more sentence to translate.");
    await page.waitForFunction(() => document.getElementById("translate").disabled);
    await waitUntil(() => s.requests() > before);
    await page.press("#input", "Control+Enter");
    await page.click("#translate", { force: true });
    s.release();
    await idle(page);
    const log = await page.evaluate(() => document.getElementById("run-status").dataset.phase);
    assert.equal(log, "done");
    assert.equal(s.requests() - before, 1, `one run, one request: ${readFileSync(join(s.logDir, "engine.log"), "utf8").split("\n").filter((l) => l.includes("\tstdin\t")).slice(before).join(" | ")}`);
  });
});

describe("Stop mid-run", () => {
  let s;
  let page;
  before(async () => {
    s = await session({ script: ["request ok", ...Array(5).fill("request hold ok")] });
    page = await s.open();
  });
  after(() => s?.close());

  it("keeps the finished sentences and shows the stopped phase", async () => {
    await page.selectOption("#from", "eng_Latn");
    // the first sentence is answered at once, the second waits until the test lets it go
    s.hold();
    await typeAndRun(page, "Alpha is the first one. Bravo is the second one. Charlie is the third one. Delta is the fourth one.");
    await page.waitForFunction(() => document.querySelector("#result .cb-slot[data-stage=done]"), null, { timeout: 20000 });
    assert.equal((await state(page)).stopHidden, false);
    await page.click("#stop");
    // the run ends once the sentence in flight is answered, kept or not
    s.release();
    await idle(page);
    const end = await state(page);
    assert.match(end.headline, /^Stopped · [12] of 4 sentences kept$/);
    const done = end.slots.filter(([stage]) => stage === "done");
    assert.ok(done.length >= 1 && done.every(([, text]) => text.includes("Alpha") || text.includes("Bravo")), JSON.stringify(end.slots));
    assert.ok(s.requests() <= 2, "no sentence is sent after the Stop");
    assert.equal(end.errorShown, false);
    assert.equal(end.stopHidden, true);
  });
});

describe("the translation memory", () => {
  let s;
  let page;
  before(async () => {
    s = await session({ script: Array(4).fill("request ok") });
    page = await s.open();
  });
  after(() => s?.close());

  it("takes a stored sentence as it is and asks the engine only for the others", async () => {
    const sentences = ["Alpha is the first one here.", "Bravo is stored in the memory.", "Charlie is the third one here."];
    await page.evaluate(async ([stored, other]) => {
      // The memory's key: "<source>|<target>|<djb2 of the UTF-16 code units>|<length>".
      const key = (pair, text) => {
        let h = 5381;
        for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0;
        return `${pair}|${h}|${text.length}`;
      };
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open("parlowen-tm-v1", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("tm", { keyPath: "key" }).createIndex("pair", "pair");
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      await new Promise((resolve, reject) => {
        const tx = db.transaction("tm", "readwrite");
        const store = tx.objectStore("tm");
        store.put({ key: key("eng_Latn|deu_Latn", stored), value: "Bravo steht im Gedächtnis.", pair: "eng_Latn|deu_Latn" });
        // the same sentence for another target is not this run's
        store.put({ key: key("eng_Latn|fra_Latn", other), value: "Alpha en français.", pair: "eng_Latn|fra_Latn" });
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
    }, [sentences[1], sentences[0]]);
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "deu_Latn");
    const before = s.requests();
    await typeAndRun(page, sentences.join(" "));
    await idle(page);
    const end = await state(page);
    assert.equal(end.slots.length, 3);
    assert.equal(end.slots[1][1], "Bravo steht im Gedächtnis.");
    assert.ok(!end.slots[0][1].includes("français"), JSON.stringify(end.slots));
    assert.equal(s.requests() - before, 2, "only the sentences the memory does not hold go to the engine");
    assert.deepEqual(page.errors, []);
  });
});

describe("host failures", () => {
  const cases = [
    {
      name: "the model removed after start",
      options: { modelGone: true },
      shown: "The language pack is not installed yet. Install it once from the first-run screen — after that everything runs on this machine.",
    },
    {
      name: "the daemon dies and the one-shot run answers nothing",
      options: { script: ["request exit 1", "oneshot text"] },
      shown: "The translation engine stopped unexpectedly. Try again — Parlowen restarts it automatically. If it keeps happening, reinstall the engine from the first-run screen.",
    },
  ];
  for (const { name, options, shown } of cases) {
    it(`explains: ${name}`, async () => {
      const s = await session(options);
      try {
        const page = await s.open();
        await typeAndRun(page, "Hello there, this is a test.");
        await idle(page);
        const end = await state(page);
        assert.equal(end.error, shown);
        assert.equal(end.errorShown, true);
        assert.equal(end.phase, "failed");
        assert.equal(end.headline, "Translation failed");
        assert.equal(end.placeholder, true);
        assert.equal(end.chip, null);
        // the button is usable again after the failure
        assert.equal(await page.textContent("#translate"), "Translate");
      } finally {
        await s.close();
      }
    });
  }
});

describe("events from the host", () => {
  let s;
  let page;
  before(async () => {
    s = await session({ script: ["start hold", "start ready"] });
    page = await s.open();
  });
  after(() => s?.close());

  it("shows the loading state while the engine daemon starts", async () => {
    await recordStatus(page);
    await page.selectOption("#from", "eng_Latn");
    // The daemon's start waits until the test lets it go.
    s.hold();
    await typeAndRun(page, "The engine starts slowly today.");
    await page.waitForSelector("#run-status[data-phase=loading]");
    s.release();
    await idle(page);
    const log = await page.evaluate(() => window.__runLog);
    assert.ok(log.phases.includes("loading"), JSON.stringify(log.phases));
    assert.ok(log.headlines.includes("Loading the translator"), JSON.stringify(log.headlines));
    assert.equal(log.phases.at(-1), "done");
    // Drawing once a frame may fold the short "translating" after the load into the end, so the
    // order checked is the run's own: planned, then loading, then done.
    const order = ["planning", "loading", "done"].map((phase) => log.phases.indexOf(phase));
    assert.ok(order[0] >= 0 && order[0] < order[1] && order[1] < order[2], JSON.stringify(log.phases));
  });

  it("finds the screen scan in the palette by each of its keywords", async () => {
    for (const query of ["screenshot", "ocr", "capture", "region", "read"]) {
      await page.keyboard.press("Control+k");
      await page.fill("#cmdk-input", query);
      const items = await page.$$eval("#cmdk-list [role=option]", (options) => options.map((o) => o.firstChild.textContent));
      assert.equal(items[0], "Scan the screen", `${query}: ${JSON.stringify(items)}`);
      await page.keyboard.press("Escape");
      await page.waitForSelector("#cmdk", { state: "hidden" });
    }
  });

  it("runs hotkey and screen texts, and shows scan errors", async () => {
    await s.emit("hotkey-translate", "   ");
    await s.emit("hotkey-translate", "  Text from the clipboard.  ");
    await page.waitForFunction(() => document.getElementById("input").value === "Text from the clipboard.");
    await idle(page);
    let end = await state(page);
    assert.ok(end.result.includes("Text from the clipboard."), end.result);
    assert.equal(end.ocrNote, false);

    await s.emit("ocr-translate", "Words read from the screen.");
    await page.waitForFunction(() => document.getElementById("input").value === "Words read from the screen.");
    await idle(page);
    end = await state(page);
    assert.ok(end.result.includes("Words read from the screen."));
    assert.equal(end.ocrNote, true);

    // the next typed run drops the screenshot note
    await typeAndRun(page, "Typed by hand this time.");
    await idle(page);
    assert.equal((await state(page)).ocrNote, false);

    for (const [payload, shown] of [["", "Screen capture failed"], ["capture refused", "capture refused"]]) {
      await s.emit("ocr-error", payload);
      await page.waitForFunction((text) => document.getElementById("error").textContent === text, shown);
    }
    assert.equal(await page.evaluate(() => document.getElementById("view-translate").hidden), false);
  });
});

describe("outside text is never markup", () => {
  let s;
  let page;
  before(async () => {
    s = await session({ script: [`request text ${EVIL} answered.`] });
    page = await s.open();
  });
  after(() => s?.close());

  it("renders engine output, event payloads and file names literally", async () => {
    await page.selectOption("#from", "eng_Latn");
    await typeAndRun(page, "Say something dangerous.");
    await idle(page);
    let end = await state(page);
    assert.equal(end.result, `${EVIL} answered.`);

    await s.emit("hotkey-translate", `${EVIL} from the hotkey.`);
    await page.waitForFunction((t) => document.getElementById("input").value === t, `${EVIL} from the hotkey.`);
    await idle(page);
    end = await state(page);
    assert.ok(end.result.includes(EVIL), end.result);

    await s.emit("ocr-error", EVIL);
    await page.waitForFunction((t) => document.getElementById("error").textContent === t, EVIL);

    const name = `${EVIL}.exe`;
    await page.click("#tab-pdf");
    await page.evaluate((fileName) => {
      const data = new DataTransfer();
      data.items.add(new File(["x"], fileName));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, name);
    end = await state(page);
    assert.equal(
      end.error,
      `Parlowen does not open "${name}". Try a document, a PDF, a picture, or a video or audio file.`,
    );
    assert.equal(await page.evaluate(() => document.getElementById("view-translate").hidden), false);
    assert.equal(end.images, 0);
    assert.equal(page.dialogs ?? 0, 0);
    assert.deepEqual(page.errors, []);
  });
});

describe("start-up with broken storage", () => {
  const cases = [
    ["stored preferences that are null", (page) => page.addInitScript(() => localStorage.setItem("parlowen.desktop.prefs", "null"))],
    ["stored preferences that are a list", (page) => page.addInitScript(() => localStorage.setItem("parlowen.desktop.prefs", "[1]"))],
    [
      "storage that throws",
      (page) =>
        page.addInitScript(() => {
          for (const method of ["getItem", "setItem"]) {
            Storage.prototype[method] = () => {
              throw new DOMException("blocked", "SecurityError");
            };
          }
        }),
    ],
  ];
  let s;
  before(async () => {
    s = await session();
  });
  after(() => s?.close());
  for (const [name, setup] of cases) {
    it(`shows the whole interface with ${name}`, async () => {
      const page = await s.open(setup);
      const shown = await page.evaluate(() => ({
        tabs: document.querySelectorAll("[role=tab]").length,
        from: document.getElementById("from").value,
        to: document.getElementById("to").value,
      }));
      assert.deepEqual(shown, { tabs: 10, from: "auto", to: "fas_Arab" });
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe("the shell hears of the first paint", () => {
  let s;
  after(() => s?.close());

  it("is told once, after the start-up check and the page's paint mark, however often it is marked", async () => {
    s = await session();
    const sent = [];
    const page = await s.open((page) =>
      page.route("**/__ipc/invoke", (route) => {
        const { cmd } = JSON.parse(route.request().postData());
        sent.push(cmd);
        return cmd === "marker" ? route.fulfill({ json: { ok: true, value: null } }) : route.continue();
      }),
    );
    // An observer made after the bridge's hears each mark after it: a second message would be
    // on its way before the marker.
    await page.evaluate(async () => {
      const marked = (times) =>
        new Promise((resolve) => {
          let seen = 0;
          const observer = new PerformanceObserver((list) => {
            seen += list.getEntriesByName("parlowen:first-paint").length;
            if (seen < times) return;
            observer.disconnect();
            resolve();
          });
          observer.observe({ type: "mark", buffered: true });
        });
      await marked(1);
      const again = marked(2);
      performance.mark("parlowen:first-paint");
      await again;
      await window.__PARLOWEN_IPC__.invoke("marker", {});
    });
    assert.equal(sent.filter((cmd) => cmd === "shell:page-painted").length, 1, sent.join(" "));
    assert.ok(sent.indexOf("engine_status") < sent.indexOf("shell:page-painted"), sent.join(" "));
    assert.ok(sent.indexOf("shell:page-painted") < sent.indexOf("marker"), sent.join(" "));
  });
});

describe("the translation code", () => {
  let s;
  after(() => s?.close());

  it("is fetched after the first paint, unasked, and the first run translates with it", async () => {
    s = await session();
    const page = await s.open();
    const order = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const found = () => {
            const chunk = performance.getEntriesByType("resource").find((entry) => /\/orchestrator-[^/]+\.js$/.test(entry.name));
            const paint = performance.getEntriesByName("parlowen:first-paint")[0];
            if (!chunk || !paint) return false;
            resolve({ chunk: chunk.startTime, paint: paint.startTime });
            return true;
          };
          if (found()) return;
          const observer = new PerformanceObserver(() => found() && observer.disconnect());
          observer.observe({ entryTypes: ["resource", "mark"] });
        }),
    );
    assert.ok(order.chunk > order.paint, JSON.stringify(order));
    await typeAndRun(page, "The first sentence stands on its own here. The second one follows it in the text.");
    await idle(page);
    const shown = await state(page);
    assert.equal(shown.errorShown, false, shown.error);
    assert.equal(shown.phase, "done");
    assert.notEqual(shown.result.trim(), "");
    assert.deepEqual(page.errors, []);
  });
});

describe("design system in the page", () => {
  let s;
  let page;
  before(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    s = await session({ script: Array(4).fill("request hold ok") });
    page = await s.open();
    await page.setViewportSize({ width: 980, height: 680 });
  });
  after(() => s?.close());

  const colours = () =>
    page.evaluate(async () => {
      // colours ease on a theme switch; read them once they settled
      await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined)));
      const css = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
      return {
        body: css("body", "backgroundColor"),
        ink: css("body", "color"),
        translate: css("#translate", "backgroundColor"),
        // the result box is drawn by its wrapper; the scroller inside is transparent
        result: css(".pane__field--result", "backgroundColor"),
      };
    });

  const LIGHT = { body: "rgb(246, 244, 239)", ink: "rgb(18, 22, 29)", translate: "rgb(18, 22, 29)", result: "rgb(253, 252, 249)" };
  const DARK = { body: "rgb(11, 14, 19)", ink: "rgb(241, 238, 231)", translate: "rgb(241, 238, 231)", result: "rgb(16, 20, 27)" };

  it("follows the platform without a theme and the theme over the platform", async () => {
    const cases = [
      ["light", null, LIGHT],
      ["dark", null, DARK],
      ["dark", "light", LIGHT],
      ["light", "dark", DARK],
    ];
    for (const [scheme, theme, expected] of cases) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.evaluate((t) => (t ? document.documentElement.setAttribute("data-theme", t) : document.documentElement.removeAttribute("data-theme")), theme);
      assert.deepEqual(await colours(), expected, `${scheme} platform, theme ${theme}`);
      await page.screenshot({ path: join(ARTIFACTS, `main-${scheme}-${theme ?? "system"}.png`) });
    }
    await page.evaluate(() => document.documentElement.removeAttribute("data-theme"));
  });

  it("hides an element with the hidden attribute whatever its class says", async () => {
    const displays = await page.evaluate(() =>
      ["chip", "error", "main-ui", "warnings"].map((id) => {
        const element = document.getElementById(id);
        element.classList.add("visible");
        const shown = getComputedStyle(element).display;
        element.hidden = true;
        const hidden = getComputedStyle(element).display;
        element.hidden = false;
        return [id, shown !== "none", hidden];
      }),
    );
    assert.deepEqual(displays, [["chip", true, "none"], ["error", true, "none"], ["main-ui", true, "none"], ["warnings", true, "none"]]);
    await page.evaluate(() => ["chip", "error", "warnings"].forEach((id) => document.getElementById(id).classList.remove("visible")));
  });

  it("runs no animation under reduced motion", async () => {
    const running = async (motion) => {
      await page.emulateMedia({ reducedMotion: motion });
      // The first sentence is held, so the run is still translating when its motion is read.
      s.hold();
      await typeAndRun(page, `Motion check ${motion}. A second sentence here. And a third one.`);
      await page.waitForSelector("#result .cb-skeleton");
      await page.waitForSelector("#run-status[data-phase=translating]");
      const names = await page.evaluate(() => document.getAnimations().map((a) => a.animationName ?? "transition"));
      await page.click("#stop");
      s.release();
      await idle(page);
      return names;
    };
    const normal = await running("no-preference");
    assert.ok(normal.includes("cb-skeleton-slide") && normal.includes("cb-chip-pulse"), JSON.stringify(normal));
    assert.deepEqual(await running("reduce"), []);
  });
});
