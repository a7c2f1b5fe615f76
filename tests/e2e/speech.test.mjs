// Speech in headless Chromium through the real test host: the speech model installed from the
// stand-in hub into the page's real storage, real decoding of spoken fixtures, the Subtitles
// tab's cues and files, a reload that downloads nothing, and each download fault's message.
// Binds the hub's fixed port: run under `flock /tmp/parlowen-8027.lock`.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fakeEngineEnv, launchBrowser, makeProfile, openWindow, startHost } from "./harness.mjs";
import { startModelHub } from "../support/model-hub.mjs";
import { makeSpeechFixtures } from "../support/speech-fixtures.mjs";

const MODEL_FILE = /\.onnx$/;
const TEXT = "Hello from the test model.";

// Chromium reports 8 GB on most machines, which would pick the larger model; these tests pin
// the memory so the page prefers the small one (the larger one has the same layout).
const smallMachine = () => {
  Object.defineProperty(Navigator.prototype, "deviceMemory", { get: () => 4, configurable: true });
};

async function session(hub, { initScript, browserArgs } = {}) {
  const profile = makeProfile();
  const host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir), ...hub.env });
  const browser = await launchBrowser({ args: browserArgs });
  await browser.context.addInitScript(smallMachine);
  if (initScript) await browser.context.addInitScript(initScript);
  const page = await openWindow(browser, host.url);
  return {
    page,
    host,
    browser,
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

async function openSubtitles(page) {
  await page.click("#tab-subs");
  await page.waitForSelector("#subs-pick", { state: "visible" });
}

async function chooseAndGenerate(page, path) {
  await page.setInputFiles("#subs-file", path);
  await page.click("#subs-run");
}

const cueRows = (page) =>
  page.$$eval(".subs-cue", (rows) =>
    rows.map((row) => ({
      time: row.querySelector(".subs-cue-time").textContent,
      text: row.querySelector(".subs-cue-text").textContent,
    })),
  );

const waitForExport = (page) => page.waitForSelector("#subs-export:not([hidden])", { timeout: 120_000 });

async function installFromOffer(page) {
  await page.waitForSelector("#subs-install:not([hidden])");
  await page.click("#subs-install-btn");
}

const installStatus = async (page) => (await page.textContent("#subs-install-status")).trim();

async function waitForInstallFailure(page) {
  await page.waitForFunction(() => document.getElementById("subs-install-status").textContent.startsWith("Install failed"), null, {
    timeout: 120_000,
  });
  return installStatus(page);
}

describe("speech recognition and the Subtitles tab", () => {
  let hub;
  let media;

  before(async () => {
    media = makeSpeechFixtures();
    hub = await startModelHub();
  });
  after(async () => {
    await hub?.close();
    media?.remove();
  });

  it("installs from the hub into the origin-private store, makes cues from a WebM video, exports and reloads without downloading", async () => {
    hub.clearFaults();
    hub.clearRequests();
    const s = await session(hub);
    try {
      await openSubtitles(s.page);
      assert.match(await s.page.textContent("#subs-install-copy"), /a one-time ~154 MB download of the whisper-tiny speech model/);
      await chooseAndGenerate(s.page, media.webm);
      await installFromOffer(s.page);
      await waitForExport(s.page);

      // 40 s: a first window of 30 s, then one from 25 s; the model reads its text 0–2 s into each.
      assert.deepEqual(await cueRows(s.page), [
        { time: "0:00.0 → 0:02.0", text: TEXT },
        { time: "0:25.0 → 0:27.0", text: TEXT },
      ]);
      assert.equal(await s.page.textContent("#subs-count"), "2 cues");
      const downloaded = hub.requests.filter((r) => MODEL_FILE.test(r.path)).map((r) => r.path).sort();
      assert.deepEqual(downloaded, ["onnx/decoder_model_merged.onnx", "onnx/encoder_model.onnx"]);
      // As from the real hub: the model files through a redirect to the content host, the
      // large JSON compressed with the compressed length stated.
      const fromContentHost = hub.contentRequests.filter((r) => r.method === "GET").map((r) => r.path).sort();
      assert.deepEqual(fromContentHost, downloaded);
      assert.ok(hub.requests.some((r) => r.path === "tokenizer.json" && r.encoding === "gzip"), JSON.stringify(hub.requests));
      const kind = await s.page.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        const folder = await root.getDirectoryHandle("parlowen-stt");
        const manifest = JSON.parse(await (await (await folder.getFileHandle("manifest.json")).getFile()).text());
        return { complete: manifest.complete, files: Object.keys(manifest.files).sort() };
      });
      assert.equal(kind.complete, true);
      assert.ok(kind.files.includes("onnx_encoder_model.onnx"), kind.files.join(", "));

      const [download] = await Promise.all([s.page.waitForEvent("download"), s.page.click("#subs-export-actions button:first-child")]);
      assert.equal(download.suggestedFilename(), "talk.srt");
      assert.equal(
        readFileSync(await download.path(), "utf8"),
        `1\n00:00:00,000 --> 00:00:02,000\n${TEXT}\n\n2\n00:00:25,000 --> 00:00:27,000\n${TEXT}\n`,
      );

      // A new page over the same storage loads the stored model.
      hub.clearRequests();
      await s.page.reload();
      await s.page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
      await openSubtitles(s.page);
      await chooseAndGenerate(s.page, media.m4a);
      await waitForExport(s.page);
      assert.equal((await cueRows(s.page)).length, 2);
      assert.deepEqual(hub.requests, []);
      assert.deepEqual(s.page.errors, []);
    } finally {
      await s.close();
    }
  });

  it("translates every cue with the detected language and saves the bilingual file", async () => {
    hub.clearFaults();
    const s = await session(hub);
    try {
      await openSubtitles(s.page);
      await s.page.selectOption("#subs-to", "spa_Latn");
      await chooseAndGenerate(s.page, media.wav);
      await installFromOffer(s.page);
      await waitForExport(s.page);
      const rows = await cueRows(s.page);
      assert.equal(rows.length, 2);
      for (const row of rows) assert.match(row.text, /^\[fake spa_Latn\] .*Hello from the test model\./);
      const labels = await s.page.$$eval("#subs-export-actions button", (b) => b.map((x) => x.textContent));
      assert.deepEqual(labels, [".srt", ".vtt", ".txt", "Bilingual .srt"]);
      const [download] = await Promise.all([s.page.waitForEvent("download"), s.page.click("#subs-export-actions button:last-child")]);
      assert.equal(download.suggestedFilename(), "talk.bilingual.srt");
      const text = readFileSync(await download.path(), "utf8");
      assert.match(text, /^1\n00:00:00,000 --> 00:00:02,000\n\[fake spa_Latn\] .*\nHello from the test model\.\n/);
      const [plain] = await Promise.all([s.page.waitForEvent("download"), s.page.click("#subs-export-actions button:first-child")]);
      assert.equal(plain.suggestedFilename(), "talk.es.srt");
    } finally {
      await s.close();
    }
  });

  it("falls back to Cache Storage where the origin-private file system cannot be written, and keeps the model there", async () => {
    hub.clearFaults();
    hub.clearRequests();
    // As in a web view that offers the root but no writable files.
    const initScript = () => {
      FileSystemFileHandle.prototype.createWritable = undefined;
    };
    const s = await session(hub, { initScript });
    try {
      await openSubtitles(s.page);
      await chooseAndGenerate(s.page, media.wav);
      await installFromOffer(s.page);
      await waitForExport(s.page);
      const keys = await s.page.evaluate(async () => {
        const cache = await caches.open("parlowen-stt");
        return (await cache.keys()).map((r) => r.url).sort();
      });
      assert.ok(keys.includes("https://parlowen.localhost/parlowen-stt/manifest.json"), keys.join(", "));
      assert.ok(keys.includes("https://parlowen.localhost/parlowen-stt/onnx_encoder_model.onnx"), keys.join(", "));

      hub.clearRequests();
      await s.page.reload();
      await s.page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
      await openSubtitles(s.page);
      await chooseAndGenerate(s.page, media.wav);
      await waitForExport(s.page);
      assert.deepEqual(hub.requests, []);
    } finally {
      await s.close();
    }
  });

  it("shows each download fault's message and installs on a retry once the fault is gone", async () => {
    const cases = [
      [{ kind: "html", file: "onnx/encoder_model" }, /Install failed: speech model download for onnx_encoder_model_quantized\.onnx returned an HTML page — the model host is misrouted — retrying is safe/],
      [{ kind: "cut-short", file: "tokenizer.json" }, /Install failed: .+ — retrying is safe/],
    ];
    for (const [fault, message] of cases) {
      hub.clearFaults();
      hub.fault(fault);
      const s = await session(hub);
      try {
        await openSubtitles(s.page);
        await chooseAndGenerate(s.page, media.wav);
        await installFromOffer(s.page);
        assert.match(await waitForInstallFailure(s.page), message);
        assert.equal(await s.page.isHidden("#subs-export"), true);

        // The user's retry: Install again in the same page, which must not be held back by
        // anything the failed load left behind.
        hub.clearFaults();
        hub.clearRequests();
        await s.page.click("#subs-install-btn");
        await waitForExport(s.page);
        assert.equal((await cueRows(s.page)).length, 2);
        // Files verified before the failure are not fetched again.
        assert.ok(!hub.requests.some((r) => r.path === "config.json"), JSON.stringify(hub.requests));
        assert.deepEqual(s.page.errors, []);
      } finally {
        await s.close();
      }
    }
  });

  it("uses the quantised files when the full-precision ones are missing, and shows download progress while a body is slow", async () => {
    hub.clearFaults();
    hub.clearRequests();
    hub.missingFp32();
    hub.fault({ kind: "slow", file: "onnx/decoder_model_merged_quantized.onnx" });
    const s = await session(hub);
    try {
      await openSubtitles(s.page);
      await chooseAndGenerate(s.page, media.wav);
      await installFromOffer(s.page);
      await hub.waitForHeld();
      await s.page.waitForFunction(() => /^Downloading the speech model… \d+%$/.test(document.getElementById("subs-install-status").textContent));
      hub.release();
      await waitForExport(s.page);
      const models = hub.requests.filter((r) => MODEL_FILE.test(r.path) && r.fault !== "missing").map((r) => r.path).sort();
      assert.deepEqual(models, ["onnx/decoder_model_merged_quantized.onnx", "onnx/encoder_model_quantized.onnx"]);
    } finally {
      await s.close();
    }
  });

  it("says so for a file that does not decode, and writes recognised text into the page as text", async () => {
    hub.clearFaults();
    hub.register("onnx-community/whisper-tiny", (await import("../support/tiny-whisper.mjs")).tinyWhisperFiles({ text: " <img src=x onerror=alert(1)>" }));
    const s = await session(hub);
    try {
      await openSubtitles(s.page);
      await chooseAndGenerate(s.page, media.broken);
      await installFromOffer(s.page);
      await s.page.waitForSelector("#subs-error:not([hidden])", { timeout: 120_000 });
      assert.match(await s.page.textContent("#subs-error"), /^couldn't read audio from this file — the container or codec isn't decodable here/);

      await chooseAndGenerate(s.page, media.wav);
      await waitForExport(s.page);
      assert.equal((await cueRows(s.page))[0].text, "<img src=x onerror=alert(1)>");
      assert.equal(await s.page.locator("#subs-cues img").count(), 0);
    } finally {
      hub.register("onnx-community/whisper-tiny", (await import("../support/tiny-whisper.mjs")).tinyWhisperFiles());
      await s.close();
    }
  });

  it("records from the microphone while held, transcribes on release and translates the text", async () => {
    hub.clearFaults();
    const s = await session(hub, {
      browserArgs: [
        "--use-fake-ui-for-media-stream",
        "--use-fake-device-for-media-stream",
        `--use-file-for-fake-audio-capture=${media.short}`,
      ],
    });
    const diagnostics = [];
    s.page.on("console", (line) => {
      if (line.text().startsWith("[stt]")) diagnostics.push(line.text());
    });
    try {
      await s.page.waitForSelector("#mic.visible");
      // Not installed yet: a press offers the install.
      await s.page.click("#mic");
      await s.page.waitForSelector("#stt-install.visible");
      assert.match(await s.page.textContent("#stt-install"), /a one-time ~154 MB download of the Quick \(smaller download, faster\) speech model/);
      await s.page.click("#stt-install-btn");
      await s.page.waitForFunction(() => document.getElementById("stt-status").textContent === "Voice input is ready — press the mic and talk.", null, {
        timeout: 120_000,
      });

      // Held like a user talking for two seconds: the length of the recording is the input
      // here, not a wait for the page. The release stops and transcribes.
      const box = await s.page.locator("#mic").boundingBox();
      await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await s.page.mouse.down();
      await s.page.waitForSelector("#mic.recording");
      await s.page.waitForTimeout(2000);
      await s.page.mouse.up();
      await s.page.waitForFunction(
        () => document.getElementById("input").value.length > 0 || document.getElementById("error").textContent !== "",
        null,
        { timeout: 120_000 },
      );
      assert.equal(await s.page.inputValue("#input"), TEXT, `${await s.page.textContent("#error")} ${diagnostics.join(" ")}`);
      // The detected language took the place of automatic detection.
      assert.equal(await s.page.inputValue("#from"), "eng_Latn");
      await s.page.waitForFunction(() => /\[fake /.test(document.getElementById("result").textContent), null, { timeout: 60_000 });
      assert.match(await s.page.textContent("#result"), /Hello from the test model\./);
      assert.equal(await s.page.getAttribute("#mic", "aria-label"), "Start voice input");
    } finally {
      await s.close();
    }
  });
});
