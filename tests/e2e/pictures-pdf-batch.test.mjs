// The Pictures, PDF and Batch tabs against the real test host, its real recogniser and the
// fake engine: a rendered picture read and translated, a PDF with a scanned page, and a batch
// of files written into the output folder and opened in the file manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PDFDocument, StandardFonts } from "pdf-lib";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

function renderPicture(file, lines) {
  const draw = lines.flatMap((line, i) => ["-annotate", `+30+${60 + i * 60}`, line]);
  execFileSync("convert", ["-size", `1000x${80 + lines.length * 60}`, "xc:white", "-font", "DejaVu-Sans", "-pointsize", "32", "-fill", "black", ...draw, file]);
  return readFileSync(file);
}

async function twoPagePdfWithAScan() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const first = doc.addPage([600, 800]);
  first.drawText("The annual meeting starts at nine.", { x: 50, y: 720, size: 14, font });
  first.drawText("Lunch is served in the main hall.", { x: 50, y: 703, size: 14, font });
  // A scanned page: its only text is the page number under the picture.
  doc.addPage([600, 800]).drawText("2", { x: 300, y: 30, size: 10, font });
  return Buffer.from(await doc.save());
}

/** Drops files on an element (or the window), as a user would. */
const dropFiles = (page, selector, files) =>
  page.evaluate(
    ([target, list]) => {
      const transfer = new DataTransfer();
      for (const { name, base64 } of list) transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      const element = target ? document.querySelector(target) : document.body;
      element.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    [selector, files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString("base64") }))],
  );

describe("pictures, PDFs and batches through the real host", () => {
  let profile;
  let host;
  let browser;
  let page;
  let opened;
  let bin;
  let picture;

  before(async () => {
    profile = makeProfile();
    mkdirSync(join(profile.dir, "Documents"));
    // The file manager is a stand-in on PATH that records the folder it was given.
    bin = join(profile.dir, "bin");
    mkdirSync(bin);
    opened = join(profile.dir, "revealed.txt");
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$#" "$1" > "${opened}.tmp" && mv "${opened}.tmp" "${opened}"\n`);
    chmodSync(join(bin, "xdg-open"), 0o755);
    // The first answers wait a little, so the PDF's skipped-page status is seen before it is done.
    const env = fakeEngineEnv(profile.dir, { script: ["request delay 400 ok", "request delay 400 ok"] });
    host = await startHost({ ...profile.env, ...env, USERPROFILE: profile.dir, PATH: `${bin}:${process.env.PATH}`, OMP_THREAD_LIMIT: "1" });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
    picture = renderPicture(join(profile.dir, "sign.png"), ["Fresh bread every morning.", "Closed on Sundays."]);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("reads a dropped picture on the host and translates it line by line", async () => {
    await dropFiles(page, null, [{ name: "sign.png", bytes: picture }]);
    await page.waitForFunction(() => !document.getElementById("view-pics").hidden);
    assert.equal(await page.textContent("#pics-filename"), "sign.png");
    assert.equal(await page.isHidden("#pics-preview"), false);
    await page.click("#pics-run");
    await page.waitForFunction(() => document.getElementById("pics-status").textContent === "Done.", null, { timeout: 120000 });
    const rows = await page.$$eval(".pics-row", (all) =>
      all.map((row) => ({ src: row.querySelector(".pics-src").textContent, dst: row.querySelector(".pics-dst").textContent, pending: row.querySelector(".pics-dst").classList.contains("pending") })),
    );
    assert.deepEqual(rows.map((r) => r.src), ["Fresh bread every morning.", "Closed on Sundays."]);
    for (const row of rows) {
      assert.equal(row.pending, false);
      assert.ok(row.dst.includes("spa_Latn") && row.dst.includes(row.src.replace(/\.$/, "")), row.dst);
    }
    assert.equal(await page.isHidden("#pics-error"), true);
  });

  it("refuses a picture format the recogniser cannot open", async () => {
    await page.click("#tab-pics");
    await page.evaluate(() => {
      const input = document.getElementById("pics-file");
      const transfer = new DataTransfer();
      transfer.items.add(new File(["x"], "IMG_0001.HEIC"));
      input.files = transfer.files;
      input.dispatchEvent(new Event("change"));
    });
    assert.equal(await page.textContent("#pics-error"), '"IMG_0001.HEIC" is a format this app cannot open (iPhones shoot HEIC by default). Export or share it as JPEG or PNG first.');
    assert.equal(await page.isDisabled("#pics-run"), true);
    assert.equal(await page.isHidden("#pics-preview"), true);
    assert.equal(await page.textContent("#pics-filename"), "Drop a picture here, or click to pick one");
  });

  it("translates a PDF's text page, skips its scanned page and saves the translation", async () => {
    await dropFiles(page, null, [{ name: "Minutes.PDF", bytes: await twoPagePdfWithAScan() }]);
    await page.waitForFunction(() => !document.getElementById("view-pdf").hidden);
    await page.click("#pdf-run");
    await page.waitForFunction(
      () => document.getElementById("pdf-status").textContent === "1 of 2 pages are scans with no text layer and will be skipped.",
      null,
      { timeout: 120000 },
    );
    await page.waitForFunction(() => document.getElementById("pdf-status").textContent === "Done.", null, { timeout: 120000 });
    assert.deepEqual(await page.$$eval(".pdf-page-head", (all) => all.map((h) => h.textContent)), ["Page 1"]);
    const blocks = await page.$$eval(".pdf-block", (all) => all.map((b) => b.textContent));
    assert.equal(blocks.length, 1, "two lines close together are one paragraph");
    assert.ok(blocks[0].includes("spa_Latn") && blocks[0].includes("annual meeting") && blocks[0].includes("main hall"), blocks[0]);
    assert.equal(await page.isHidden("#pdf-progress"), true);

    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#pdf-save")]);
    assert.equal(download.suggestedFilename(), "Minutes.es.txt");
    assert.equal(readFileSync(await download.path(), "utf8"), `— page 1 —\n\n${blocks[0]}\n`);
  });

  it("writes a batch of a text, a subtitle and a picture into the output folder and opens it", async () => {
    await page.click("#tab-batch");
    const srt = "1\n00:00:01,000 --> 00:00:02,500\nWelcome to the show.\n\n2\n00:00:03,000 --> 00:00:04,000\nSee you soon.\n";
    await dropFiles(page, "#batch-drop", [
      { name: "notes.txt", bytes: Buffer.from("The garden needs water every evening.\n") },
      { name: "talk.srt", bytes: Buffer.from(srt) },
      { name: "sign.png", bytes: picture },
      { name: "archive.zip", bytes: Buffer.from("PK") },
    ]);
    assert.equal(await page.textContent("#batch-error"), "1 other file ignored — not a document or a picture.");
    await page.waitForFunction(() => /^3 translated → /.test(document.getElementById("batch-status").textContent), null, { timeout: 180000 });
    const folder = join(profile.dir, "Documents", "Parlowen", "Parlowen.es");
    assert.equal(await page.textContent("#batch-status"), `3 translated → ${folder}`);
    assert.deepEqual(readdirSync(folder).sort(), ["notes.es.txt", "sign.es.txt", "talk.es.srt"]);
    assert.deepEqual(await page.$$eval(".batch-row .batch-state", (all) => all.map((s) => s.textContent)), ["notes.es.txt", "talk.es.srt", "sign.es.txt"]);

    const notes = readFileSync(join(folder, "notes.es.txt"), "utf8");
    assert.ok(notes.includes("spa_Latn") && notes.includes("garden needs water"), notes);
    const talk = readFileSync(join(folder, "talk.es.srt"), "utf8");
    assert.match(talk, /^1\n00:00:01,000 --> 00:00:02,500\n.*spa_Latn.*Welcome to the show.*\n\n2\n00:00:03,000 --> 00:00:04,000\n.*See you soon/s);
    const sign = readFileSync(join(folder, "sign.es.txt"), "utf8").split("\n\n");
    assert.equal(sign.length, 2, sign.join(" | "));
    assert.match(sign[0], /^Fresh bread every morning\.\n.*spa_Latn.*Fresh bread every morning/);
    assert.match(sign[1], /^Closed on Sundays\.\n.*spa_Latn.*Closed on Sundays.*\n$/);

    await page.click("#batch-saveall");
    for (let i = 0; i < 500 && !existsSync(opened); i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal(readFileSync(opened, "utf8"), `1\n${folder}\n`);

    // A desktop with nothing to open a folder with: the opener's reason is shown in the tab.
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "xdg-open: no method available for opening '$1'" >&2\nexit 3\n`);
    await page.click("#batch-saveall");
    await page.waitForFunction(() => !document.getElementById("batch-error").hidden, null, { timeout: 30000 });
    assert.equal(await page.textContent("#batch-error"), `Could not open the folder: xdg-open: no method available for opening '${folder}'`);
  });

  it("keeps two files of one name, or of names the host writes alike, apart and writes a correction into the same file", async () => {
    await dropFiles(page, "#batch-drop", [
      { name: "README.txt", bytes: Buffer.from("Install the package first.\n") },
      { name: "README.txt", bytes: Buffer.from("Run the tests afterwards.\n") },
      { name: "todo?.txt", bytes: Buffer.from("Water the plants.\n") },
      { name: "todo*.txt", bytes: Buffer.from("Feed the cat.\n") },
    ]);
    await page.waitForFunction(() => /^7 translated → /.test(document.getElementById("batch-status").textContent), null, { timeout: 180000 });
    const folder = join(profile.dir, "Documents", "Parlowen", "Parlowen.es");
    assert.ok(readFileSync(join(folder, "README.es.txt"), "utf8").includes("Install the package"));
    assert.ok(readFileSync(join(folder, "README.es (2).txt"), "utf8").includes("Run the tests"));
    assert.ok(readFileSync(join(folder, "todo_.es.txt"), "utf8").includes("Water the plants"));
    assert.ok(readFileSync(join(folder, "todo_.es (2).txt"), "utf8").includes("Feed the cat"));

    await page.click('button[aria-label="Edit the translation of notes.txt"]');
    await page.waitForSelector(".batch-editor__text");
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("batch-editor__text")), true);
    await page.fill(".batch-editor__text", "El jardín necesita agua.\n");
    await page.click("text=Save to the file");
    await page.waitForFunction(() => !document.querySelector(".batch-editor"));
    assert.equal(readFileSync(join(folder, "notes.es.txt"), "utf8"), "El jardín necesita agua.\n");
    assert.equal(await page.textContent('.batch-row:first-child .batch-state'), "notes.es.txt — edited");
    assert.deepEqual(page.errors ?? [], []);
  });
});
