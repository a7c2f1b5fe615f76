// The Dub tab in headless Chromium through the real test host: the speech model and a
// Supertonic voice installed from the stand-in hub into the page's real storage, a tone
// decoded by the browser, the line spoken by the real model runtime and mixed offline over
// the ducked tone; a second Supertonic voice that downloads nothing; a reload that downloads
// nothing; each voice download fault's message.
// Binds the hub's fixed port: run under `flock /tmp/parlowen-8027.lock`.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fakeEngineEnv, launchBrowser, makeProfile, openWindow, startHost } from "./harness.mjs";
import { startModelHub } from "../support/model-hub.mjs";
import { LEVEL, SUPERTONIC_REPO, tinySupertonicFiles } from "../support/tiny-supertonic.mjs";

const SECONDS = 10;
const TONE = 0.5;
const DUCK = 10 ** (-13 / 20);

// Chromium reports 8 GB on most machines, which would prefer the larger speech model; the
// page is told 4 GB so it prefers the smaller one (both have the same layout here).
const smallMachine = () => {
  Object.defineProperty(Navigator.prototype, "deviceMemory", { get: () => 4, configurable: true });
};

async function session(hub) {
  const profile = makeProfile();
  const host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir), ...hub.env });
  const browser = await launchBrowser();
  await browser.context.addInitScript(smallMachine);
  const page = await openWindow(browser, host.url);
  return {
    page,
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

async function openDub(page, target) {
  await page.click("#tab-dub");
  await page.waitForSelector("#dub-pick", { state: "visible" });
  await page.selectOption("#dub-to", target);
}

/** Runs one dub and resolves with the error line once the run has ended. */
async function dub(page, file) {
  if (file) await page.setInputFiles("#dub-file", file);
  await page.waitForSelector("#dub-run:not([disabled])");
  await page.click("#dub-run");
  await page.waitForSelector("#dub-cancel", { state: "visible" }).catch(() => undefined);
  await page.waitForSelector("#dub-cancel", { state: "hidden", timeout: 180_000 });
  return (await page.textContent("#dub-error")).trim();
}

function readWav(path) {
  const bytes = readFileSync(path);
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  const frames = bytes.readUInt32LE(40) / (2 * channels);
  const first = new Float64Array(frames);
  for (let i = 0; i < frames; i++) first[i] = bytes.readInt16LE(44 + i * 2 * channels) / 32768;
  return { riff: bytes.toString("ascii", 0, 4), channels, rate, frames, first };
}

/** Mean and the level around it (root mean square) of a span of seconds. */
function level(wav, fromS, toS) {
  const span = wav.first.subarray(Math.round(fromS * wav.rate), Math.round(toS * wav.rate));
  const mean = span.reduce((a, b) => a + b, 0) / span.length;
  const rms = Math.sqrt(span.reduce((a, b) => a + (b - mean) ** 2, 0) / span.length);
  return { mean, rms };
}

describe("the Dub tab", () => {
  let hub;
  let dir;
  let tone;

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "parlowen-dub-"));
    tone = join(dir, "talk.wav");
    execFileSync("sox", ["-n", "-r", "44100", "-c", "1", tone, "synth", String(SECONDS), "sine", "440", "vol", String(TONE)]);
    hub = await startModelHub();
    hub.register(SUPERTONIC_REPO, tinySupertonicFiles());
  });
  after(async () => {
    await hub?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it("dubs into Italian with the Supertonic voice, ducks the media under the line and saves WAV and SRT", async () => {
    hub.clearFaults();
    hub.clearRequests();
    const s = await session(hub);
    try {
      await openDub(s.page, "ita_Latn");
      await s.page.setInputFiles("#dub-file", tone);
      await s.page.waitForFunction(() => document.getElementById("dub-notice").textContent !== "");
      assert.equal(
        await s.page.textContent("#dub-notice"),
        "One-time download: the speech model (~154 MB) and the 198 MB voice. After that this runs entirely offline.",
      );
      assert.equal(await dub(s.page), "");
      assert.equal(await s.page.textContent("#dub-count"), `1 line · ${SECONDS}s`);
      const row = await s.page.$eval("#dub-groups li", (li) => ({
        translation: li.querySelector("strong").textContent,
        source: li.querySelector(".subs-cue-text").textContent,
        note: li.querySelector(".dub-note")?.textContent ?? "",
      }));
      assert.equal(row.source, "Hello from the test model.");
      assert.equal(row.translation, "[fake ita_Latn] Hello from the test model.");
      const pad = Number(/^(\d+) ms of silence added$/.exec(row.note)?.[1]);
      assert.ok(pad > 0, row.note);
      assert.ok(await s.page.$eval("#dub-audio", (audio) => !audio.hidden && audio.src.startsWith("blob:")));
      const voiceFiles = hub.requests.filter((r) => r.modelId === SUPERTONIC_REPO).map((r) => r.path).sort();
      assert.deepEqual(voiceFiles, Object.keys(tinySupertonicFiles()).sort());

      const [wavDownload] = await Promise.all([s.page.waitForEvent("download"), s.page.click("#dub-save-wav")]);
      assert.equal(wavDownload.suggestedFilename(), "talk.it.wav");
      const wav = readWav(await wavDownload.path());
      assert.deepEqual([wav.riff, wav.channels, wav.rate, wav.frames], ["RIFF", 1, 44100, SECONDS * 44100]);
      // The line fills its slot (the media's end less 100 ms) but for the pad; it plays at the
      // voice's level over the tone lowered by 13 dB, and the tone is back at full level after.
      const speechS = (SECONDS * 1000 - 100 - pad) / 1000;
      const under = level(wav, 0.2, speechS - 0.2);
      const afterLine = level(wav, speechS + 0.4, SECONDS - 0.2);
      assert.ok(Math.abs(under.mean - LEVEL) < 0.02, `mean under the line ${under.mean}`);
      assert.ok(Math.abs(under.rms - (TONE * DUCK) / Math.SQRT2) < 0.01, `tone under the line ${under.rms}`);
      assert.ok(Math.abs(afterLine.mean) < 0.01, `mean after the line ${afterLine.mean}`);
      assert.ok(Math.abs(afterLine.rms - TONE / Math.SQRT2) < 0.01, `tone after the line ${afterLine.rms}`);

      const [srtDownload] = await Promise.all([s.page.waitForEvent("download"), s.page.click("#dub-save-srt")]);
      assert.equal(srtDownload.suggestedFilename(), "talk.it.srt");
      assert.equal(readFileSync(await srtDownload.path(), "utf8"), "1\n00:00:00,000 --> 00:00:02,000\n[fake ita_Latn] Hello from the test model.\n");

      const stored = await s.page.evaluate(async () => {
        const root = await (await navigator.storage.getDirectory()).getDirectoryHandle("parlowen-tts");
        const names = async (name) => {
          const out = [];
          for await (const key of (await root.getDirectoryHandle(name)).keys()) out.push(key);
          return out.sort();
        };
        return { own: await names("supertonic-ita"), pack: await names("supertonic-3-q8ve") };
      });
      assert.deepEqual(stored.own, ["manifest.json"]);
      assert.equal(stored.pack.length, 7);

      // A second Supertonic voice takes the verified pack as it is.
      hub.clearRequests();
      await s.page.selectOption("#dub-to", "jpn_Jpan");
      assert.equal(await dub(s.page), "");
      assert.match(await s.page.textContent("#dub-groups strong"), /^\[fake jpn_Jpan\] /);
      assert.deepEqual(hub.requests.filter((r) => r.modelId === SUPERTONIC_REPO), []);

      // A new page over the same storage downloads nothing at all.
      hub.clearRequests();
      await s.page.reload();
      await s.page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
      await openDub(s.page, "ita_Latn");
      await s.page.setInputFiles("#dub-file", tone);
      await s.page.waitForFunction(() => document.getElementById("dub-notice").textContent === "");
      assert.equal(await dub(s.page), "");
      assert.equal(await s.page.textContent("#dub-count"), `1 line · ${SECONDS}s`);
      assert.deepEqual(hub.requests, []);
      assert.deepEqual(s.page.errors, []);
    } finally {
      await s.close();
    }
  });

  for (const [kind, message] of [
    ["html", "voice download for onnx_vocoder.onnx returned an HTML page — the model host is misrouted"],
    ["cut-short", /./],
    ["missing", "supertonic: onnx/vocoder.onnx -> HTTP 404"],
  ]) {
    it(`reports a voice download answered with the "${kind}" fault, and dubs on a retry in the same page once it is gone`, async () => {
      hub.clearFaults();
      hub.clearRequests();
      hub.fault({ kind, test: (path) => path === "onnx/vocoder.onnx" });
      const voicePaths = () => hub.requests.filter((r) => r.modelId === SUPERTONIC_REPO).map((r) => r.path);
      const s = await session(hub);
      try {
        await openDub(s.page, "ita_Latn");
        const shown = await dub(s.page, tone);
        if (typeof message === "string") assert.equal(shown, message);
        else assert.match(shown, message);
        assert.equal(await s.page.$eval("#dub-export", (bar) => bar.hidden), true);

        const verified = voicePaths().filter((path) => path !== "onnx/vocoder.onnx");
        assert.ok(verified.length > 0, "nothing was downloaded before the failing file");
        hub.clearFaults();
        hub.clearRequests();
        assert.equal(await dub(s.page), "");
        assert.equal(await s.page.$eval("#dub-export", (bar) => bar.hidden), false);
        // The failed file is fetched again; the files verified before it are not.
        const again = voicePaths();
        assert.ok(again.includes("onnx/vocoder.onnx"), again.join(", "));
        assert.deepEqual(again.filter((path) => verified.includes(path)), []);
        assert.deepEqual(s.page.errors, []);
      } finally {
        hub.clearFaults();
        await s.close();
      }
    });
  }
});
