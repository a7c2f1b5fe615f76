// History, Glossary and Settings tabs on the real main page against the test host and the fake engine:
// finished runs land in History (search, pin, restore, clear), the Glossary edits terms and
// round-trips "glossary.csv" byte for byte, and outside text never becomes markup.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { FAKE_ENGINE, fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

const EVIL = "<img src=x onerror=alert(1)>";

async function session(script, prepare = () => {}) {
  const profile = makeProfile();
  prepare(profile.dir);
  const host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir, { script }) });
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.goto(host.url);
  await page.waitForSelector("#main-ui.visible");
  return {
    page,
    profile,
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

const idle = (page) =>
  page.waitForFunction(() => document.getElementById("translate").textContent === "Translate" && !document.getElementById("translate").disabled, null, { timeout: 20000 });

async function translateText(page, text) {
  await page.fill("#input", text);
  await page.press("#input", "Control+Enter");
  await idle(page);
}

const historyRows = (page) =>
  page.$$eval("#hist-list .hist-row", (rows) =>
    rows.map((r) => ({
      meta: r.querySelector(".hist-meta").textContent,
      src: r.querySelector(".hist-src").textContent,
      dst: r.querySelector(".hist-dst").textContent,
      pinned: r.dataset.pinned === "true",
      pin: r.querySelector(".hist-ops button").textContent,
    })),
  );

describe("History tab", () => {
  let s;
  before(async () => {
    s = await session(["request text Guten Morgen zusammen.", `request text ${EVIL} Danke.`]);
  });
  after(() => s?.close());

  it("lists finished runs newest first, searches, pins, restores and clears unpinned", async () => {
    const { page } = s;
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "deu_Latn");
    await translateText(page, "Good morning everyone.");
    await translateText(page, `Thank you ${EVIL}.`);
    await page.click("#tab-history");
    await page.waitForFunction(() => document.querySelectorAll("#hist-list .hist-row").length === 2);
    let rows = await historyRows(page);
    assert.deepEqual(
      rows.map((r) => [r.src, r.pinned]),
      [
        [`Thank you ${EVIL}.`, false],
        ["Good morning everyone.", false],
      ],
    );
    assert.equal(rows[1].dst, "Guten Morgen zusammen.");
    assert.ok(rows[0].dst.includes("Danke"), rows[0].dst);
    assert.match(rows[0].meta, /^English → German · \d{1,2}:\d\d/);
    assert.equal(await page.locator("#hist-list img").count(), 0);
    assert.equal(await page.isHidden("#hist-empty"), true);

    await page.fill("#hist-search", "MORGEN");
    assert.deepEqual((await historyRows(page)).map((r) => r.src), ["Good morning everyone."]);
    await page.fill("#hist-search", "no such words");
    assert.equal((await historyRows(page)).length, 0);
    assert.equal(await page.isHidden("#hist-empty"), true, "a search without hits shows no empty note");
    await page.fill("#hist-search", "");

    // Pin the older one: it moves to the top.
    await page.locator("#hist-list .hist-row").nth(1).locator(".hist-ops button", { hasText: "Pin" }).click();
    await page.waitForFunction(() => document.querySelector("#hist-list .hist-row")?.dataset.pinned === "true");
    rows = await historyRows(page);
    assert.deepEqual(rows.map((r) => [r.src, r.pin]), [["Good morning everyone.", "Unpin"], [`Thank you ${EVIL}.`, "Pin"]]);

    // Restore fills the Translate tab.
    await page.evaluate(() => {
      document.getElementById("to").value = "fra_Latn";
    });
    await page.locator("#hist-list .hist-main").first().click();
    const restored = await page.evaluate(() => ({
      shown: !document.getElementById("view-translate").hidden,
      input: document.getElementById("input").value,
      result: document.getElementById("result").textContent,
      from: document.getElementById("from").value,
      to: document.getElementById("to").value,
    }));
    assert.deepEqual(restored, { shown: true, input: "Good morning everyone.", result: "Guten Morgen zusammen.", from: "eng_Latn", to: "deu_Latn" });

    await page.click("#tab-history");
    await page.click("#hist-clear");
    await page.waitForFunction(() => document.querySelectorAll("#hist-list .hist-row").length === 1);
    assert.deepEqual((await historyRows(page)).map((r) => r.src), ["Good morning everyone."]);

    // Survives a reload: it is in the page's storage.
    await page.reload();
    await page.waitForSelector("#main-ui.visible");
    await page.click("#tab-history");
    await page.waitForFunction(() => document.querySelectorAll("#hist-list .hist-row").length === 1);
    assert.deepEqual(page.errors, []);
  });
});

describe("Glossary tab", () => {
  let s;
  before(async () => {
    s = await session([]);
  });
  after(() => s?.close());

  const glossaryRows = (page) =>
    page.$$eval("#gls-list .gls-row", (rows) =>
      rows.map((r) => [r.querySelector(".gls-row__term").textContent, r.querySelector(".gls-row__tr").textContent, r.querySelector(".gls-row__scope").textContent]),
    );

  it("adds, refuses half-scoped or blank entries, and removes", async () => {
    const { page } = s;
    await page.click("#tab-glossary");
    // Export is disabled exactly while the loaded glossary is empty.
    await page.waitForFunction(() => document.getElementById("gls-export").disabled);
    assert.equal(await page.isVisible("#gls-empty"), true);

    await page.fill("#gls-term", "   ");
    await page.fill("#gls-translation", "x");
    await page.click("#gls-add");
    assert.equal(await page.textContent("#gls-error"), "A glossary entry needs both the term and its translation.");

    await page.fill("#gls-term", "cloud");
    await page.selectOption("#gls-src", "eng_Latn");
    await page.click("#gls-add");
    assert.equal(await page.textContent("#gls-error"), 'Pick both languages to scope this term to one pair, or leave both on "Any language".');

    await page.selectOption("#gls-tgt", "deu_Latn");
    await page.fill("#gls-translation", "Wolke");
    await page.check("#gls-case-box");
    await page.click("#gls-add");
    await page.waitForFunction(() => document.querySelectorAll("#gls-list .gls-row").length === 1);
    assert.equal(await page.textContent("#gls-status"), '"cloud" will now always translate as "Wolke" (English → German).');
    assert.equal(await page.inputValue("#gls-term"), "");
    assert.equal(await page.isChecked("#gls-case-box"), false);

    await page.selectOption("#gls-src", "");
    await page.selectOption("#gls-tgt", "");
    await page.fill("#gls-term", EVIL);
    await page.fill("#gls-translation", "Bild");
    await page.click("#gls-add");
    await page.waitForFunction(() => document.querySelectorAll("#gls-list .gls-row").length === 2);
    assert.deepEqual(await glossaryRows(page), [
      [EVIL, "Bild", "all pairs"],
      ["cloud", "Wolke", "English → German · exact case"],
    ]);
    assert.equal(await page.locator("#view-glossary img").count(), 0);

    await page.click(`#gls-list button[aria-label='Remove "${EVIL}"']`);
    await page.waitForFunction(() => document.querySelectorAll("#gls-list .gls-row").length === 1);
    assert.equal(await page.textContent("#gls-status"), `Removed "${EVIL}".`);
    assert.deepEqual(page.errors, []);
  });

  it("exports glossary.csv and imports it back with quoting intact", async () => {
    const { page } = s;
    await page.fill("#gls-term", "Acme, Inc.");
    await page.fill("#gls-translation", 'die "Acme"');
    await page.click("#gls-add");
    await page.waitForFunction(() => document.querySelectorAll("#gls-list .gls-row").length === 2);

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#gls-export")]);
    assert.equal(download.suggestedFilename(), "glossary.csv");
    const bytes = readFileSync(await download.path(), "utf8");
    assert.equal(
      bytes,
      'term,translation,pair,caseSensitive\r\n"Acme, Inc.","die ""Acme""",,\r\ncloud,Wolke,eng_Latn>deu_Latn,true\r\n',
    );
    assert.equal(await page.textContent("#gls-status"), "Exported 2 terms.");

    const name = `${EVIL}.csv`;
    await page.setInputFiles("#gls-file", { name, mimeType: "text/csv", buffer: Buffer.from("Term,Translation\nnew,neu\nnew,neuer\n\n") });
    await page.waitForFunction(() => document.getElementById("gls-status").textContent.startsWith("Imported"));
    assert.equal(await page.textContent("#gls-status"), `Imported 2 terms from ${name}.`);
    assert.deepEqual((await glossaryRows(page)).map((r) => r.slice(0, 2)), [
      ["Acme, Inc.", 'die "Acme"'],
      ["cloud", "Wolke"],
      ["new", "neuer"],
    ]);

    await page.setInputFiles("#gls-file", { name: "empty.csv", mimeType: "text/csv", buffer: Buffer.from("term,translation\r\n") });
    await page.waitForFunction(() => !document.getElementById("gls-error").hidden);
    assert.equal(
      await page.textContent("#gls-error"),
      'No glossary rows in empty.csv — expected "term,translation[,pair,caseSensitive]" lines, the same format Export CSV writes.',
    );
    assert.equal(await page.locator("#view-glossary img").count(), 0);
    assert.deepEqual(page.errors, []);
  });

  it("refuses a term too long to match, and a run goes on with such an entry synced in", async () => {
    const { page } = s;
    const long = "t".repeat(100_000);
    await page.click("#tab-glossary");
    await page.fill("#gls-term", long);
    await page.fill("#gls-translation", "x");
    await page.click("#gls-add");
    await page.waitForFunction(() => !document.getElementById("gls-error").hidden);
    assert.equal(await page.textContent("#gls-error"), "A glossary term can be at most 200 characters long; this one has 100000.");

    // Stored as a sync from another device stores it: straight into the glossary database.
    await page.evaluate(
      (entries) =>
        new Promise((resolve, reject) => {
          const open = indexedDB.open("parlowen-glossary-v1", 1);
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const tx = open.result.transaction("glossary", "readwrite");
            for (const entry of entries) tx.objectStore("glossary").put(entry);
            tx.oncomplete = () => resolve(undefined);
            tx.onerror = () => reject(tx.error);
          };
        }),
      [
        { k: `*|${long}`, term: long, translation: "x", updatedAt: 1 },
        { k: "*|dashboard", term: "dashboard", translation: "Tablero", updatedAt: 1 },
      ],
    );
    await page.click("#tab-translate");
    await translateText(page, "Open the dashboard.");
    const error = await page.evaluate(() => (document.getElementById("error").classList.contains("visible") ? document.getElementById("error").textContent : ""));
    assert.equal(error, "");
    assert.match(await page.textContent("#result"), /Tablero/);
  });
});

describe("Settings tab", () => {
  let s;
  before(async () => {
    s = await session([], (dir) => {
      mkdirSync(join(dir, ".parlowen/engine"), { recursive: true });
      writeFileSync(join(dir, ".parlowen/engine/pack.bin"), Buffer.alloc(2_000_000));
    });
  });
  after(() => s?.close());

  const facts = (page) => page.$$eval("#set-engine dt", (terms) => terms.map((t) => [t.textContent, t.nextElementSibling.textContent]));

  it("shows the engine facts, keeps theme and launch languages, and opens help links", async () => {
    const { page } = s;
    await page.click("#tab-settings");
    await page.waitForFunction(() => document.querySelectorAll("#set-engine dt").length >= 5);
    const shown = Object.fromEntries(await facts(page));
    // The test engine is the one the environment names, and the facts say so, its path under it.
    assert.equal(shown.Engine, `${basename(FAKE_ENGINE)} — the engine PARLOWEN_ENGINE_CLI names${FAKE_ENGINE}`);
    assert.equal(shown["Language pack"], "installed");
    assert.equal(shown["On disk"], "2 MB in 1 file");
    assert.equal(await page.textContent("#set-remove"), "Remove language pack and engine (2 MB)");
    await page.waitForFunction(() => /^Parlowen 0\.1\.0 · Linux · c514b1e$/.test(document.getElementById("set-version").textContent));

    await page.selectOption("#set-theme", "dark");
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    await page.selectOption("#set-to", "spa_Latn");
    await page.reload();
    await page.waitForSelector("#main-ui.visible");
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    assert.equal(await page.inputValue("#to"), "spa_Latn", "the Translate tab starts with the launch language");
    await page.click("#tab-settings");
    // The tab is shown once its code, loaded after the first paint, has made it.
    await page.waitForSelector("#view-settings:not([hidden])");
    assert.equal(await page.inputValue("#set-theme"), "dark");
    await page.selectOption("#set-theme", "system");
    assert.equal(await page.getAttribute("html", "data-theme"), null);

    await page.click(".set-help__link >> text=Privacy");
    const deadline = Date.now() + 20000;
    while (!s.profile.opened().length && Date.now() < deadline) await page.waitForTimeout(100);
    assert.deepEqual(s.profile.opened(), ["https://parlowen.app/privacy"]);
    assert.deepEqual(page.errors, []);
  });

  it("removes the pack after confirmation and returns to the install screen", async () => {
    const { page } = s;
    await page.click("#set-remove");
    assert.equal(await page.isVisible("#set-confirm"), true);
    await page.click("#set-remove-no");
    assert.equal(await page.isVisible("#set-remove"), true);
    await page.click("#set-remove");
    await page.click("#set-remove-yes");
    await page.waitForFunction(() => document.getElementById("install").classList.contains("visible"));
    assert.equal(await page.textContent("#set-error"), "Removed — 2 MB freed. Parlowen is back to its first-run screen.");
    assert.equal(await page.evaluate(() => document.getElementById("main-ui").classList.contains("visible")), false);
  });
});
