// Speech in the real WebKitGTK window: the speech model installed from the stand-in hub into
// the store this web view can write, an AAC file decoded by GStreamer into subtitles saved in
// Downloads, and the microphone granted to the application's page but not to another origin;
// then a tone dubbed with the stand-in voice, its WAV saved in Downloads.
// Binds the hub's fixed port: run under `flock /tmp/parlowen-8027.lock`.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createServer } from "node:http";
import { once } from "node:events";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, ROOT } from "../e2e/harness.mjs";
import { startModelHub } from "../support/model-hub.mjs";
import { SUPERTONIC_REPO, tinySupertonicFiles } from "../support/tiny-supertonic.mjs";
import { makeSpeechFixtures } from "../support/speech-fixtures.mjs";
import { waitFor } from "./x11.mjs";

const PROBE = process.env.PARLOWEN_SPEECH_PROBE ?? join(ROOT, "build/parlowen-speech-probe");
const TEXT = "Hello from the test model.";
const TONE_SECONDS = 10;

// A page of another origin that asks for the microphone and reports what it got.
async function elsewhere() {
  const outcomes = [];
  const events = new (await import("node:events")).EventEmitter();
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    if (url.pathname === "/report") {
      outcomes.push(Object.fromEntries(url.searchParams));
      events.emit("report");
      res.writeHead(204).end();
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html" }).end(`<!doctype html><script>
      const done = (outcome) => fetch("/report?" + new URLSearchParams({ outcome, secure: String(isSecureContext) }));
      if (!navigator.mediaDevices) done("no media devices");
      else navigator.mediaDevices.getUserMedia({ audio: true }).then(() => done("granted"), (e) => done(e.name));
    </script>`);
  });
  server.listen(0, "127.0.0.2");
  await once(server, "listening");
  return {
    url: `http://127.0.0.2:${server.address().port}/mic.html`,
    next: async () => {
      if (outcomes.length === 0) await once(events, "report");
      return outcomes[0];
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe("speech in the desktop window", () => {
  let hub;
  let media;
  let other;
  const profile = makeProfile();

  let tone;

  before(async () => {
    media = makeSpeechFixtures();
    tone = join(profile.dir, "talk.wav");
    execFileSync("sox", ["-n", "-r", "44100", "-c", "1", tone, "synth", String(TONE_SECONDS), "sine", "440", "vol", "0.5"]);
    hub = await startModelHub();
    hub.register(SUPERTONIC_REPO, tinySupertonicFiles());
    other = await elsewhere();
    hub.register("fixtures/media", { "talk.m4a": readFileSync(media.m4a), "talk.wav": readFileSync(tone) });
  });
  after(async () => {
    await hub?.close();
    await other?.close();
    media?.remove();
    await profile.remove();
  });

  // The probe host over this test's profile, driven by the configuration the hub serves it.
  function startProbe(probeProfile, config) {
    hub.register("fixtures/probe", { "config.json": JSON.stringify(config) });
    const child = spawn(PROBE, [], {
      env: {
        ...process.env,
        ...probeProfile.env,
        ...fakeEngineEnv(probeProfile.dir),
        ...hub.env,
        XDG_DATA_DIRS: `${probeProfile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
        USERPROFILE: "",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.once("exit", resolve));
    // The host and its web view write into the profile until they are gone.
    const stop = async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    };
    return { child, stderr: () => stderr, stop };
  }

  it("dubs a tone with the stand-in voice and saves the WAV to Downloads", async () => {
    hub.clearRequests();
    const own = makeProfile();
    const probe = startProbe(own, { scenario: "dub" });
    try {
      const line = await waitFor(() => own.opened().find((url) => url.startsWith("https://probe.test/speech?")), 240_000);
      assert.ok(line, `the probe reported nothing; stderr: ${probe.stderr()}`);
      const fields = Object.fromEntries(new URL(line).searchParams);
      assert.equal(fields.failure, undefined, JSON.stringify(fields));
      assert.equal(fields.outcome, "done", JSON.stringify(fields));
      assert.equal(fields.count, `1 line · ${TONE_SECONDS}s`);
      assert.equal(fields.line, `[fake ita_Latn] ${TEXT}`);

      const saved = join(own.dir, "Downloads", "talk.it.wav");
      assert.ok(await waitFor(() => existsSync(saved) && readFileSync(saved).length >= 44 + TONE_SECONDS * 44100 * 2, 60_000), `no ${saved}`);
      const wav = readFileSync(saved);
      assert.equal(wav.toString("ascii", 0, 4), "RIFF");
      assert.deepEqual([wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt32LE(40)], [1, 44100, TONE_SECONDS * 44100 * 2]);
      const voiceFiles = hub.requests.filter((r) => r.modelId === SUPERTONIC_REPO).map((r) => r.path).sort();
      assert.deepEqual(voiceFiles, Object.keys(tinySupertonicFiles()).sort());
      // The voice's model files came through the hub's redirect to its content host, as from the real hub.
      const redirected = hub.contentRequests.filter((r) => r.modelId === SUPERTONIC_REPO && r.method === "GET").map((r) => r.path).sort();
      assert.deepEqual(redirected, voiceFiles.filter((path) => path.endsWith(".onnx")));
    } finally {
      await probe.stop();
      await own.remove();
    }
  });

  it("installs the model, saves subtitles of an AAC file to Downloads and grants the microphone only to its own page", async () => {
    hub.clearRequests();
    const probe = startProbe(profile, { elsewhere: other.url });
    try {
      const line = await waitFor(() => profile.opened().find((url) => url.startsWith("https://probe.test/speech?")), 240_000);
      assert.ok(line, `the probe reported nothing; stderr: ${probe.stderr()}`);
      const fields = Object.fromEntries(new URL(line).searchParams);
      assert.equal(fields.failure, undefined, JSON.stringify(fields));
      assert.equal(fields.outcome, "done", JSON.stringify(fields));
      assert.equal(fields.cues, "0:00.0 → 0:02.0|0:25.0 → 0:27.0");
      // This web view cannot write origin-private files, so the model went to Cache Storage,
      // under absolute keys, and nothing of it to the origin-private file system.
      const cached = (fields.cacheKeys ?? "").split("|");
      for (const name of ["manifest.json", "config.json", "onnx_encoder_model.onnx", "onnx_decoder_model_merged.onnx"]) {
        assert.ok(cached.includes(`https://parlowen.localhost/parlowen-stt/${name}`), `${name} not in Cache Storage: ${fields.cacheKeys}`);
      }
      assert.equal(fields.cacheComplete, "true");
      assert.notEqual(fields.opfs, "present");
      assert.equal(fields.microphone, "granted");

      const saved = join(profile.dir, "Downloads", "talk.srt");
      assert.ok(await waitFor(() => existsSync(saved) && readFileSync(saved, "utf8").length > 0, 60_000), `no ${saved}`);
      assert.equal(
        readFileSync(saved, "utf8"),
        `1\n00:00:00,000 --> 00:00:02,000\n${TEXT}\n\n2\n00:00:25,000 --> 00:00:27,000\n${TEXT}\n`,
      );

      const refused = await other.next();
      assert.equal(refused.secure, "true", JSON.stringify(refused));
      assert.equal(refused.outcome, "NotAllowedError", JSON.stringify(refused));
      const models = hub.requests.filter((r) => r.path.endsWith(".onnx")).map((r) => r.path).sort();
      assert.deepEqual(models, ["onnx/decoder_model_merged.onnx", "onnx/encoder_model.onnx"]);
    } finally {
      await probe.stop();
    }
  });
});
