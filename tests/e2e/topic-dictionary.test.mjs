// Topic dictionaries and the live term editor on the real main page: a dictionary is fetched
// from a stand-in Wikidata query service on 127.0.0.1:8027 (cross-origin, so the browser asks
// it first whether the agent header may be sent), kept on the device, and its terms in a text
// come back as chips after a run; a finished sentence takes a term correction.
// Binds the shared port: run under `flock /tmp/parlowen-8027.lock`.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

const EVIL_TERM = "<img src=x onerror=alert(1)>";

/** The query service: one page of sports labels, and a log of every request. */
async function startQueryService() {
  const requests = [];
  const rows = [
    ["tennis", "Tennisspiel"],
    ["fencing (sport)", "Fechten"],
    ["golf", "golf"], // identical: filtered out
    [EVIL_TERM, "<b>Fett</b>"],
  ];
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1:8027");
    requests.push({ method: req.method, path: url.pathname, query: url.searchParams.get("query"), headers: req.headers });
    const cors = { "Access-Control-Allow-Origin": "*" };
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        ...cors,
        "Access-Control-Allow-Methods": "GET",
        "Access-Control-Allow-Headers": "Api-User-Agent, User-Agent, Accept",
        "Access-Control-Max-Age": "0",
      });
      res.end();
      return;
    }
    if (req.method !== "GET" || url.pathname !== "/sparql") {
      res.writeHead(404, cors);
      res.end();
      return;
    }
    const first = /OFFSET 0$/.test(url.searchParams.get("query") ?? "");
    const bindings = first
      ? rows.map(([term, translation]) => ({
          term: { type: "literal", "xml:lang": "en", value: term },
          translation: { type: "literal", "xml:lang": "de", value: translation },
        }))
      : [];
    const text = JSON.stringify({ head: { vars: ["term", "translation", "en"] }, results: { bindings } });
    res.writeHead(200, { ...cors, "Content-Type": "application/sparql-results+json" });
    res.end(text);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(8027, "127.0.0.1", resolve);
  });
  return { requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

const idle = (page) =>
  page.waitForFunction(
    () => document.getElementById("translate").textContent === "Translate" && !document.getElementById("translate").disabled,
    null,
    { timeout: 20000 },
  );

describe("topic dictionary and live terms", () => {
  let service;
  let profile;
  let host;
  let browser;
  let page;

  before(async () => {
    service = await startQueryService();
    profile = makeProfile();
    host = await startHost({
      ...profile.env,
      ...fakeEngineEnv(profile.dir),
      PARLOWEN_WIKIDATA_ENDPOINT: "http://127.0.0.1:8027/sparql",
    });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    page.errors = [];
    page.on("pageerror", (error) => page.errors.push(String(error)));
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
    await service?.close();
  });

  it("fetches the dictionary once, keeps it, and suggests its terms found in a text", async () => {
    await page.selectOption("#from", "auto");
    await page.selectOption("#to", "deu_Latn");
    await page.selectOption("#topic", "sports");
    await page.waitForFunction(() => document.getElementById("topic-ask").textContent.startsWith("Choose a source language"));
    await page.selectOption("#from", "eng_Latn");
    await page.waitForSelector("#topic-ask button:text-is('Get dictionary')");
    assert.match(await page.textContent("#topic-ask"), /^🏅 Sports dictionary — expert terms so sports and disciplines translate precisely/);

    await page.click("#topic-ask button:text-is('Get dictionary')");
    await page.waitForFunction(() => /3 Sports terms on this device/.test(document.getElementById("topic-ask").textContent), null, {
      timeout: 20000,
    });

    const preflight = service.requests.find((r) => r.method === "OPTIONS");
    assert.ok(preflight, "the browser asked before sending the agent header");
    assert.match(preflight.headers["access-control-request-headers"], /api-user-agent/);
    const gets = service.requests.filter((r) => r.method === "GET");
    assert.equal(gets.length, 1, "one page of fewer rows than a full page ends the only root");
    assert.match(gets[0].headers["api-user-agent"], /^parlowen-topic-packs\/0\.1 \(.+; on-device glossary mint\)$/);
    assert.equal(gets[0].headers.accept, "application/sparql-results+json");
    assert.match(gets[0].query, /wd:Q349 \./);
    assert.match(gets[0].query, /FILTER\(LCASE\(LANG\(\?term\)\)="en"\)/);
    assert.match(gets[0].query, /FILTER\(LCASE\(LANG\(\?translation\)\)="de"\)/);

    // Kept on the device: after a reload the bar knows it without asking the service.
    const asked = service.requests.length;
    await page.reload();
    await page.waitForSelector("#main-ui.visible");
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "deu_Latn");
    await page.waitForFunction(() => /3 Sports terms on this device/.test(document.getElementById("topic-ask").textContent));
    assert.equal(await page.inputValue("#topic"), "sports");
    assert.equal(service.requests.length, asked);

    await page.fill("#input", `We like tennis. Fencing is fun. Not golf ${EVIL_TERM} here.`);
    await page.press("#input", "Control+Enter");
    await idle(page);
    await page.waitForSelector("#topic-chips .topic-chip");
    const chips = await page.$$eval("#topic-chips .topic-chip", (all) => all.map((c) => c.firstElementChild.textContent));
    assert.deepEqual(chips, ["tennis → Tennisspiel ", "fencing → Fechten ", `${EVIL_TERM} → <b>Fett</b> `]);
    assert.equal(await page.locator("#topic-chips img, #topic-chips b").count(), 0);
    assert.match(await page.textContent("#topic-chips"), /^From the 🏅 Sports dictionary — /);

    // "Use here" forces the term into a new run of the same text.
    await page.locator("#topic-chips .topic-chip").first().locator("button:text-is('Use here')").click();
    await page.waitForFunction(() => document.getElementById("result").textContent.includes("Tennisspiel"), null, { timeout: 20000 });
    await idle(page);
    const after = await page.$$eval("#topic-chips .topic-chip", (all) => all.map((c) => c.firstElementChild.textContent));
    assert.ok(!after.includes("tennis → Tennisspiel "), `a forced term is not suggested again: ${after}`);
    assert.deepEqual(page.errors, []);
  });

  it("swaps a corrected term into the finished sentences", async () => {
    await page.fill("#input", "The bank is closed. I walk to the bank. Then home.");
    await page.press("#input", "Control+Enter");
    await idle(page);
    const sentences = page.locator("#result .lt-sentence");
    assert.equal(await sentences.count(), 3);
    await sentences.nth(2).click();
    await page.waitForSelector("#live-terms .lt-form");
    await page.fill("#live-terms input[aria-label='Term in the source language']", "bank");
    await page.fill("#live-terms input[aria-label='Preferred translation for the term']", "Ufer");
    await page.click("#live-terms button:text-is('From here on')");
    assert.equal(
      await page.textContent("#live-terms .lt-retro .cb-note"),
      "2 sentences already translated still say «bank».",
    );
    await page.click("#live-terms button:text-is('Fix the ones above')");
    await page.waitForFunction(() => document.querySelectorAll("#result .lt-sentence")[1]?.textContent.includes("Ufer"));
    const texts = await sentences.allTextContents();
    assert.ok(texts[0].includes("Ufer") && !/\bbank\b/.test(texts[0]), texts[0]);
    assert.ok(texts[2].includes("home"), texts[2]);
    assert.match(await page.textContent("#live-terms p.cb-note"), /^Swapped the word in 2 sentences above\./);
    assert.deepEqual(page.errors, []);
  });
});
