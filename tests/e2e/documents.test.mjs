// The Documents tab against the real test host and the fake engine: a dropped Word document is
// translated with progress, stopped, resumed from the host's job file after a reload, and saved.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { engineRequests, fakeEngineEnv, holdEngine, launchBrowser, makeProfile, releaseEngine, startHost } from "./harness.mjs";

const PARAGRAPHS = 60;
const sentences = Array.from(
  { length: PARAGRAPHS },
  (_, i) => `Paragraph ${i + 1} of the quarterly report explains what the team did during week ${i + 1} of the year.`,
);

function makeDocx() {
  const body = sentences.map((s) => `<w:p><w:r><w:t>${s}</w:t></w:r></w:p>`).join("");
  return zipSync({
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    "word/document.xml": strToU8(
      `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`,
    ),
  });
}

const DOCX = makeDocx();

/** Polls a condition outside the page, with a generous bound; the assertion after it decides. */
async function waitUntil(condition, limit = 30000) {
  const end = Date.now() + limit;
  while (!condition() && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
}

/** Drops the document anywhere on the window, as a user would. */
const dropDocument = (page) =>
  page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], "report.docx"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Buffer.from(DOCX).toString("base64"));

const view = (page) =>
  page.evaluate(() => ({
    run: document.getElementById("docs-run").textContent,
    runDisabled: document.getElementById("docs-run").disabled,
    stopHidden: document.getElementById("docs-cancel").hidden,
    status: document.getElementById("docs-status").textContent,
    error: document.getElementById("docs-error").textContent,
    doneHidden: document.getElementById("docs-done").hidden,
    note: document.getElementById("docs-done-note").textContent,
  }));

describe("the Documents tab through the real host", () => {
  let profile;
  let host;
  let browser;
  let page;
  let env;
  const requests = () => engineRequests(env).length;
  const jobFiles = () => {
    const folder = join(profile.dir, ".parlowen", "jobs");
    return existsSync(folder) ? readdirSync(folder).filter((n) => n.endsWith(".json")) : [];
  };

  const open = async () => {
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
  };

  before(async () => {
    profile = makeProfile();
    // The first answers come at once, then the engine holds until the test lets it go, so the
    // Stop lands while most of the document is still to do.
    env = fakeEngineEnv(profile.dir, { script: [...Array(12).fill("request ok"), ...Array(3 * PARAGRAPHS).fill("request hold ok")] });
    holdEngine(env);
    host = await startHost({ ...profile.env, ...env, USERPROFILE: profile.dir });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await open();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  let kept = 0;

  it("translates a dropped document with progress and stops keeping the finished parts", async () => {
    await dropDocument(page);
    await page.waitForFunction(() => !document.getElementById("view-docs").hidden);
    assert.equal(await page.textContent("#docs-filename"), "report.docx");
    await page.click("#docs-run");
    // Progress: wait for the label to show real counts, then stop.
    await page.waitForFunction((total) => /^(\d+) of (\d+) — \d+%/.test(document.getElementById("docs-progress-label").textContent) && Number(document.getElementById("docs-progress-label").textContent.split(" ")[0]) >= 8 && document.getElementById("docs-progress-label").textContent.includes(` of ${total} `), PARAGRAPHS, { timeout: 60000 });
    const bar = await page.evaluate(() => document.getElementById("docs-bar").value);
    assert.ok(bar > 0 && bar < 100, `bar at ${bar}`);
    await page.click("#docs-cancel");
    releaseEngine(env);
    await page.waitForFunction(() => document.getElementById("docs-cancel").hidden, null, { timeout: 60000 });
    const stopped = await view(page);
    const match = stopped.status.match(/^Stopped — (\d+) finished parts are kept\. Resume picks up from there\.$/);
    assert.ok(match, JSON.stringify(stopped));
    kept = Number(match[1]);
    assert.ok(kept >= 8 && kept < PARAGRAPHS, `kept ${kept}`);
    assert.equal(stopped.run, "Resume");
    assert.equal(stopped.doneHidden, true);
    // The stop's save is not awaited by the page; the host writes it on its own.
    await waitUntil(() => jobFiles().length > 0);
    assert.equal(jobFiles().length, 1);
  });

  it("offers Resume after a reload and translates only what was left", async () => {
    await open();
    await dropDocument(page);
    await page.waitForFunction(() => document.getElementById("docs-run").textContent === "Resume", null, { timeout: 20000 });
    assert.equal((await view(page)).status, `${kept} finished parts from an earlier session — Resume picks up from there.`);
    const before = requests();
    await page.click("#docs-run");
    await page.waitForFunction(() => !document.getElementById("docs-done").hidden, null, { timeout: 120000 });
    const done = await view(page);
    assert.equal(done.status, "Done.");
    assert.equal(done.note, "report.es.docx is ready.");
    assert.equal(done.run, "Translate");
    const resumed = requests() - before;
    assert.ok(resumed >= PARAGRAPHS - kept && resumed < PARAGRAPHS, `${resumed} engine requests to resume after ${kept} kept parts`);
    await waitUntil(() => jobFiles().length === 0);
    assert.deepEqual(jobFiles(), [], "a finished run clears its job");
  });

  it("saves the translated document under its output name", async () => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#docs-save")]);
    assert.equal(download.suggestedFilename(), "report.es.docx");
    const bytes = readFileSync(await download.path());
    const xml = strFromU8(unzipSync(new Uint8Array(bytes))["word/document.xml"]);
    const texts = [...xml.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => m[1]);
    assert.equal(texts.length, PARAGRAPHS);
    assert.ok(texts.every((t) => t.includes("spa_Latn")), texts.slice(0, 3).join(" | "));
  });
});
