// Account and end-to-end encrypted sync on the real main page, with two devices (two hosts,
// two browsers, two token stores) against the stand-in product site: sign in, enable sync,
// edits on both, a conflict, convergence, signing out and in again with nothing lost.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";
import { startSite } from "./site-server.mjs";

const EMAIL = "ana@example.test";
const PASSWORD = "pw-ana-1";
const PASSPHRASE = "Correct horse 9!";

async function startDevice(site, script = []) {
  const profile = makeProfile();
  const env = {
    ...profile.env,
    ...fakeEngineEnv(profile.dir, { script }),
    PARLOWEN_ORIGIN: site.origin,
    SECRET_BACKEND: "file",
    SECRET_FILE_TEST_PATH: join(profile.dir, "keyring"),
    SECRET_FILE_TEST_PASSWORD: "test-only",
  };
  const host = await startHost(env);
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  // The browser moves focus between the two devices' windows as the test clicks, and the
  // window syncs on focus: that sync would run beside the test's own "Sync now", which then
  // returns at once. The browser's focus events are held back here; the suite sends its own.
  await page.addInitScript(() =>
    window.addEventListener("focus", (event) => event.isTrusted && event.stopImmediatePropagation(), true),
  );
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  const open = async () => {
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
  };
  await open();
  return {
    page,
    reopen: async () => {
      await page.reload();
      await page.waitForSelector("#main-ui.visible");
    },
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

const panel = (page) => page.locator("#set-account");
const panelText = (page) => panel(page).innerText();
const waitForText = (page, text, timeout = 60000) =>
  page.waitForFunction((t) => document.getElementById("set-account")?.innerText.includes(t), text, { timeout });

async function openSettings(page) {
  await page.click("#tab-settings");
  await page.waitForFunction(() => document.querySelector("#set-account h4"));
}

async function signIn(page) {
  await openSettings(page);
  await panel(page).locator("input[type=email]").fill(` ${EMAIL} `);
  await panel(page).locator("input[type=password]").fill(PASSWORD);
  await panel(page).locator("button", { hasText: "Sign in" }).click();
  await waitForText(page, "Sign out");
}

/** Fills the passphrase form (opening it first unless it is open) and submits it. */
async function enableSync(page, { open = true } = {}) {
  if (open) await panel(page).locator("button", { hasText: "Enable sync" }).click();
  const fields = panel(page).locator("input[type=password]");
  for (let i = 0; i < (await fields.count()); i++) await fields.nth(i).fill(PASSPHRASE);
  await panel(page).locator("button[type=submit]").click();
}

async function syncNow(page) {
  // The panel is drawn anew after each step, so a "Synced." left from an earlier sync sits in a
  // node marked here, and only the answer to this click can satisfy the wait.
  await page.evaluate(() => document.querySelectorAll("#set-account *").forEach((node) => (node.dataset.earlier = "")));
  await panel(page).locator("button", { hasText: "Sync now" }).click();
  await page.waitForFunction(
    () => [...document.querySelectorAll("#set-account *")].some((node) => !("earlier" in node.dataset) && node.textContent === "Synced."),
    undefined,
    { timeout: 60000 },
  );
}

async function addTerm(page, term, translation) {
  await page.click("#tab-glossary");
  await page.fill("#gls-term", term);
  await page.fill("#gls-translation", translation);
  await page.click("#gls-add");
  await page.waitForFunction((t) => [...document.querySelectorAll("#gls-list .gls-row__term")].some((e) => e.textContent === t), term);
}

async function terms(page) {
  await page.click("#tab-glossary");
  // The list reloads when the tab is shown; wait for the load to land before reading it.
  await page.waitForFunction(() => document.getElementById("gls-list").dataset.loading !== "true");
  return page.$$eval("#gls-list .gls-row__term", (rows) => rows.map((r) => r.textContent).sort());
}

describe("two devices syncing through the stand-in site", () => {
  let site;
  let a;
  let b;
  before(async () => {
    site = await startSite();
    site.addUser(EMAIL, PASSWORD, { id: 41, name: "Ana <b>Bold</b>" });
    a = await startDevice(site, ["request text Guten Morgen."]);
    b = await startDevice(site);
  });
  after(async () => {
    await a?.close();
    await b?.close();
    await site?.close();
  });

  it("signs in through the relay and turns sync on, pushing everything encrypted", async () => {
    await addTerm(a.page, "cloud", "Wolke");
    await a.page.click("#tab-translate");
    await a.page.selectOption("#from", "eng_Latn");
    await a.page.selectOption("#to", "deu_Latn");
    await a.page.fill("#input", "Good morning.");
    await a.page.press("#input", "Control+Enter");
    await a.page.waitForFunction(() => document.getElementById("translate").textContent === "Translate" && document.getElementById("chip").classList.contains("visible"));

    await signIn(a.page);
    assert.equal(await panel(a.page).locator("strong").innerText(), "Ana <b>Bold</b>");
    assert.equal(await panel(a.page).locator("b").count(), 0, "the server's user name is text, not markup");
    const login = site.log.find((r) => r.path === "/api/auth/login");
    assert.equal(JSON.parse(login.body).email, EMAIL, "the e-mail is sent trimmed");
    assert.equal(login.headers["x-parlowen-client"], "desktop-linux");

    await enableSync(a.page);
    await waitForText(a.page, "Sync is on — everything pushed or merged.");
    for (const dataset of ["glossary", "history"]) {
      const blob = site.blob(EMAIL, dataset);
      assert.ok(blob, `${dataset} pushed`);
      assert.ok(!JSON.stringify(blob).includes("Wolke") && !JSON.stringify(blob).includes("Good morning"), "the server sees only ciphertext");
    }
    assert.match(await panelText(a.page), /Glossary: 1 record · \d+ B encrypted · last synced/);
    assert.match(await panelText(a.page), /History: 1 record/);
    const sync = site.log.find((r) => r.method === "PUT");
    assert.equal(sync.headers.authorization?.startsWith("Bearer "), true);
  });

  it("a second device with the wrong passphrase stays locked out; the right one merges both ways", async () => {
    await addTerm(b.page, "rain", "Regen");
    await signIn(b.page);
    await panel(b.page).locator("button", { hasText: "Enable sync" }).click();
    const fields = panel(b.page).locator("input[type=password]");
    await fields.nth(0).fill("1234567");
    await fields.nth(1).fill("1234567");
    await panel(b.page).locator("button[type=submit]").click();
    await waitForText(b.page, "Too short — at least 8 characters.");
    await fields.nth(0).fill("wrong passphrase");
    await fields.nth(1).fill("wrong passphrase");
    await panel(b.page).locator("button[type=submit]").click();
    await waitForText(b.page, "wrong passphrase — this data was encrypted with a different passphrase");
    await enableSync(b.page, { open: false });
    await waitForText(b.page, "Sync is on — everything pushed or merged.");
    assert.deepEqual(await terms(b.page), ["cloud", "rain"]);
    await b.page.click("#tab-history");
    await b.page.waitForFunction(() => document.querySelector("#hist-list .hist-src")?.textContent === "Good morning.");

    await openSettings(a.page);
    await syncNow(a.page);
    assert.deepEqual(await terms(a.page), ["cloud", "rain"]);
  });

  it("survives a conflict and converges after edits on both devices", async () => {
    await addTerm(a.page, "sun", "Sonne");
    await addTerm(b.page, "star", "Stern");
    site.bumpBeforePut("glossary");
    await openSettings(a.page);
    await syncNow(a.page);
    const glossaryPuts = site.log.filter((r) => r.method === "PUT" && r.path === "/api/sync/glossary").map((r) => r.status);
    assert.deepEqual(glossaryPuts.slice(-2), [409, 200], "one conflict, then the retry went through");
    await openSettings(b.page);
    await syncNow(b.page);
    await openSettings(a.page);
    await syncNow(a.page);
    const expected = ["cloud", "rain", "star", "sun"];
    assert.deepEqual(await terms(a.page), expected);
    assert.deepEqual(await terms(b.page), expected);
  });

  it("keeps the token across a restart and loses nothing when signing out and in again", async () => {
    await b.reopen();
    await openSettings(b.page);
    await waitForText(b.page, "Sign out");
    await panel(b.page).locator("button", { hasText: "Sign out" }).click();
    await waitForText(b.page, "Sync needs an account — sign in above.");
    assert.deepEqual(await terms(b.page), ["cloud", "rain", "star", "sun"], "signing out keeps local data");
    await signIn(b.page);
    await syncNow(b.page);
    assert.deepEqual(await terms(b.page), ["cloud", "rain", "star", "sun"]);

    // Deleting at sign-out also forgets this device's sync state, so signing in again
    // pulls everything back instead of deleting it everywhere.
    await openSettings(a.page);
    await a.page.waitForFunction(() => document.getElementById("set-account").innerText.includes("Signing out leaves your work on this device"));
    await panel(a.page).locator("input[type=checkbox]").check();
    await waitForText(a.page, "this cannot be undone unless it is synced.");
    await panel(a.page).locator("button", { hasText: "Sign out" }).click();
    await waitForText(a.page, "Sync needs an account");
    assert.deepEqual(await terms(a.page), []);
    await signIn(a.page);
    await waitForText(a.page, "Off — nothing is synced.");
    await enableSync(a.page);
    await waitForText(a.page, "Sync is on — everything pushed or merged.");
    assert.deepEqual(await terms(a.page), ["cloud", "rain", "star", "sun"]);
    await openSettings(b.page);
    await syncNow(b.page);
    assert.deepEqual(await terms(b.page), ["cloud", "rain", "star", "sun"]);
    assert.deepEqual([...a.page.errors, ...b.page.errors], []);
  });

  it("syncs when the window comes to the front, and brings the change to the other device", { timeout: 60000 }, async () => {
    await addTerm(a.page, "moon", "Mond");
    const before = site.log.length;
    const pushed = () => site.log.slice(before).some((r) => r.method === "PUT" && r.path === "/api/sync/glossary" && r.status === 200);
    await a.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await site.answered(pushed);
    await openSettings(b.page);
    await syncNow(b.page);
    assert.deepEqual(await terms(b.page), ["cloud", "moon", "rain", "star", "sun"]);
  });
});
