// Every document format through the Documents tab with the real host and the Apertium engine,
// English into Spanish: the saved file holds Spanish where the English was, is unchanged
// outside the translated text, and opens in the tool that reads its format.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ZIP_BLANKERS, blankRtf, blankXliff, latin1, utf8, zipEntries } from "./document-blanking.mjs";
import { ROOT, apertiumEngineEnv, launchBrowser, makeProfile, startHost } from "./harness.mjs";

const FIXTURES = join(ROOT, "tests/fixtures/documents");
const EPUBCHECK = "/usr/share/java/epubcheck.jar";

// A line of a text format without its words: what the translator must keep around the text
// (indentation, list and heading marks, inline tags, time codes, line ends).
const lineShape = (line) => line.replace(/[\p{L}\p{M}][^<>\r\n]*?(?=[<\r\n]|$)/gu, "");
const textShape = (text) => text.split(/(?<=\n)/).map(lineShape);

// A CSV file as rows of cells, cells with words blanked: quoting may change with the text.
function csvShape(text) {
  const rows = [];
  let row = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') (cell += '"'), i++;
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") row.push(cell), (cell = "");
    else if (c === "\r" || c === "\n") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      row.push(cell), rows.push(row), (row = []), (cell = "");
    } else cell += c;
  }
  if (cell !== "" || row.length) row.push(cell), rows.push(row);
  return rows.map((cells) => cells.map((value) => (/\p{L}/u.test(value) ? "" : value)));
}

/**
 * One document per format: Spanish words the translation must hold, English words it must no
 * longer hold, and texts outside the translated text that must come back as they were.
 */
const DOCUMENTS = [
  { name: "report.docx", spanish: ["Informe trimestral", "región"], english: ["Quarterly report"] },
  { name: "plan.pptx", spanish: ["lectores"], english: ["Reach new readers"] },
  { name: "prices.xlsx", spanish: ["Fresco"], english: ["Fresh from the farm"] },
  { name: "book.epub", spanish: ["capítulo", "mañana"], english: ["The first chapter"] },
  { name: "strings.xlf", spanish: ["Hola"], english: [], kept: ["<source>Hello, <g id=\"1\">world</g>!</source>", "<source>Parlowen</source>"] },
  { name: "strings.xliff", spanish: ["empezar"], english: [], kept: ["<target>Hecho</target>"] },
  // The title in the file's information group is metadata and stays as written.
  { name: "report.rtf", spanish: ["Informe trimestral", "región"], english: ["Revenue grew in every region"] },
  { name: "talk.srt", spanish: ["barco"], english: ["The ship is leaving"], kept: ["00:00:03,000 --> 00:00:05,000\r\n<i>", "♪ ♪"] },
  { name: "talk.vtt", spanish: ["puerto"], english: ["Welcome to the harbour"], kept: ["WEBVTT\n\nNOTE written by hand\n", "\nintro\n", " align:start\n"] },
  { name: "list.txt", spanish: ["leche"], english: ["Buy milk"], kept: ["\r\n\r\n  - ", "\r\n  3) "] },
  { name: "readme.md", spanish: ["herramienta"], english: ["Install the tool"], kept: ["```sh\nmake run\n```", "\n1. ", "\n2. "] },
  { name: "greetings.csv", spanish: ["amigo"], english: ["Hello, friend"], kept: [",42\r\n", ",7\r\n"] },
];

/** The text a user reads in the saved file, for the word checks. */
function readableText(name, bytes) {
  const format = name.split(".").pop();
  if (format === "rtf") {
    // \'xx is a Latin-1 byte; \uN a code point.
    return latin1(bytes)
      .replace(/\\'([0-9a-f]{2})/gi, (_, hex) => String.fromCharCode(parseInt(hex, 16)))
      .replace(/\\u(-?\d+)\??/g, (_, n) => String.fromCharCode((Number(n) + 0x10000) % 0x10000));
  }
  const zipBlank = ZIP_BLANKERS[format];
  if (zipBlank) {
    // Only the entries that hold the document's text: its metadata stays as it was written.
    return zipEntries(bytes)
      .filter((entry) => zipBlank(entry.name))
      .map((entry) => utf8(entry.bytes).replace(/<[^>]*>/g, ""))
      .join("\n");
  }
  return utf8(bytes);
}

/** Asserts that `output` is `input` in everything but the translated text. */
function assertKeptOutsideTheText(name, input, output) {
  const format = name.split(".").pop();
  const zipBlank = ZIP_BLANKERS[format];
  if (zipBlank) {
    const before = zipEntries(input);
    const after = zipEntries(output);
    const names = before.map((e) => e.name);
    assert.deepEqual(after.map((e) => e.name), format === "epub" ? ["mimetype", ...names.filter((n) => n !== "mimetype")] : names);
    for (const entry of before) {
      const next = after.find((e) => e.name === entry.name);
      const blank = zipBlank(entry.name);
      if (blank) assert.equal(blank(utf8(next.bytes)), blank(utf8(entry.bytes)), entry.name);
      else assert.equal(Buffer.compare(next.bytes, entry.bytes), 0, `${entry.name} is not byte for byte the original`);
    }
  } else if (format === "rtf") {
    assert.equal(blankRtf(latin1(output)), blankRtf(latin1(input)));
  } else if (format === "xlf" || format === "xliff") {
    assert.equal(blankXliff(utf8(output)), blankXliff(utf8(input)));
  } else if (format === "csv") {
    assert.equal(utf8(output).startsWith("\ufeff"), utf8(input).startsWith("\ufeff"));
    assert.deepEqual(csvShape(utf8(output)), csvShape(utf8(input)));
  } else {
    // The byte-order mark is kept too: it is the first "line"'s first character.
    assert.deepEqual(textShape(utf8(output)), textShape(utf8(input)));
  }
}

const has = (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0 || process.env.CI === "true";

describe("every document format into Spanish with the Apertium engine", () => {
  let profile;
  let host;
  let browser;
  let page;
  const saved = new Map();

  before(async () => {
    profile = makeProfile();
    host = await startHost({ ...profile.env, ...apertiumEngineEnv(), USERPROFILE: profile.dir });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("has one document of every format the tab takes", () => {
    const formats = DOCUMENTS.map((d) => d.name.split(".").pop()).sort();
    const fixtures = readdirSync(FIXTURES);
    for (const { name } of DOCUMENTS) assert.ok(fixtures.includes(name), name);
    assert.deepEqual(formats, ["csv", "docx", "epub", "md", "pptx", "rtf", "srt", "txt", "vtt", "xlf", "xliff", "xlsx"]);
  });

  /** Drops a file on the Documents tab, runs it, and gives the error line and the saved bytes. */
  async function translateInTab(name, input) {
    await page.evaluate(
      ([fileName, base64]) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], fileName));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      },
      [name, input.toString("base64")],
    );
    await page.waitForFunction((fileName) => document.getElementById("docs-filename").textContent === fileName, name);
    await page.click("#docs-run");
    await page.waitForFunction(
      () => !document.getElementById("docs-done").hidden || document.getElementById("docs-error").textContent !== "",
      null,
      { timeout: 120_000 },
    );
    const error = await page.textContent("#docs-error");
    if (error !== "") return { error };
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#docs-save")]);
    return { error, suggested: download.suggestedFilename(), output: readFileSync(await download.path()) };
  }

  for (const fixture of DOCUMENTS) {
    it(`${fixture.name}: Spanish where the English was, the rest kept`, async () => {
      const input = readFileSync(join(FIXTURES, fixture.name));
      const { error, suggested, output } = await translateInTab(fixture.name, input);
      assert.equal(error, "");
      const outputName = fixture.name.replace(/\.(\w+)$/, ".es.$1");
      assert.equal(suggested, outputName);
      // Two outputs share the base name "report"; LibreOffice converts them side by side below.
      const file = join(profile.dir, "out", fixture.name === "report.rtf" ? "report-rtf.es.rtf" : outputName);
      mkdirSync(join(profile.dir, "out"), { recursive: true });
      writeFileSync(file, output);
      saved.set(fixture.name, file);

      const text = readableText(fixture.name, output);
      for (const word of fixture.spanish) assert.ok(text.includes(word), `"${word}" in ${JSON.stringify(text.slice(0, 400))}`);
      for (const word of fixture.english) assert.ok(!text.includes(word), `"${word}" is still there`);
      for (const part of fixture.kept ?? []) assert.ok(utf8(output).includes(part), `${JSON.stringify(part)} kept`);
      assertKeptOutsideTheText(fixture.name, input, output);
    });
  }

  it("translates a manual from English although its code line and its names each pass for another language", async () => {
    const manual = [
      "Enumerating devices",
      "When the driver starts, it lists every device that is attached to the bus and reports each one that does not answer.",
      'printf("%s failed to enumerate: %s\\n", xnGetStatusString(it.Error()));',
      "Jan Kowalski, Piotr Nowak, Zbigniew Wiśniewski, Łukasz Dąbrowski",
    ].join("\n\n");
    const { error, output } = await translateInTab("manual.txt", Buffer.from(manual));
    assert.equal(error, "");
    assert.match(utf8(output), /Enumerando aparatos/);
    assert.match(utf8(output), /autobús/);
  });

  it("LibreOffice opens the office documents and the RTF with the Spanish text", { skip: !has("soffice"), timeout: 270_000 }, () => {
    const converted = join(profile.dir, "lo");
    // One LibreOffice with a profile of its own converts every file, to HTML, the one export
    // Writer, Calc and Impress share; a cold start on two busy cores takes a minute. The test's
    // own limit is longer, so a hang fails as LibreOffice's.
    execFileSync(
      "soffice",
      [
        `-env:UserInstallation=file://${profile.dir}/lo-profile`,
        "--headless",
        "--convert-to",
        "html",
        "--outdir",
        converted,
        ...["report.docx", "report.rtf", "prices.xlsx", "plan.pptx"].map((n) => saved.get(n)),
      ],
      { encoding: "utf8", timeout: 240_000, stdio: ["ignore", "pipe", "pipe"] },
    );
    // What the page shows: LibreOffice wraps its HTML lines and keeps characters as UTF-8.
    const text = (name) => readFileSync(join(converted, name), "utf8").replace(/<[^>]*>/g, "").replace(/\s+/g, " ");
    assert.match(text("report.es.html"), /Informe trimestral/);
    assert.match(text("report.es.html"), /Borrador confidencial/, "the page header");
    assert.match(text("report-rtf.es.html"), /Informe trimestral/);
    assert.match(text("prices.es.html"), /Fresco/);
    assert.match(text("prices.es.html"), /\b2\.1\b/, "the formula still computes");
    assert.match(text("plan.es.html"), /lectores/);
  });

  // Debian installs epubcheck as a jar that relies on binfmt to run; java runs it directly.
  it("epubcheck accepts the book", { skip: !(has("java") && existsSync(EPUBCHECK)), timeout: 150_000 }, () => {
    // A Java start and a check of one small book: a minute on a busy machine.
    const check = spawnSync("java", ["-jar", EPUBCHECK, saved.get("book.epub")], { encoding: "utf8", timeout: 120_000 });
    assert.equal(check.status, 0, check.stdout + check.stderr);
  });

  it("xmllint finds both XLIFF files well-formed", { skip: !has("xmllint"), timeout: 30_000 }, () => {
    for (const name of ["strings.xlf", "strings.xliff"]) {
      const check = spawnSync("xmllint", ["--noout", saved.get(name)], { encoding: "utf8", timeout: 10_000 });
      assert.equal(check.status, 0, `${name}: ${check.stderr}`);
    }
  });
});
