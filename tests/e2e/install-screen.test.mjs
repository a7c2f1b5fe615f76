// The install screen against the real test host, which downloads from a loopback server:
// the offer on a fresh profile, progress, pause and continue from the bytes on disk, an
// explained failure, the unsupported platform, and the quiet checker fetch on a later start.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { once } from "node:events";
import { existsSync, mkdirSync, readFileSync, statSync, truncateSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { TESTHOST, launchBrowser, makeProfile, startHost } from "./harness.mjs";

const FAKE_ENGINE =
  process.env.PARLOWEN_FAKE_ENGINE ?? join(dirname(TESTHOST), "tests/fake-engine/parlowen-fake-engine");
const MODEL_BYTES = 1405763008;
const JUDGE_BYTES = 124835104;
const MiB = 1048576;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The test host is built without a pinned engine checksum, as a developer's build is.
const UNVERIFIABLE_BUILD =
  "This build of Parlowen cannot verify a downloaded engine, so it downloads none. Put an engine and its model in " +
  ".parlowen/engine in your home folder, or point PARLOWEN_ENGINE_CLI and PARLOWEN_ENGINE_MODEL at them " +
  "(README, “The engine make run uses”).";
const NETWORK_FAILURE =
  "That didn't finish. Check your connection and try again — partly downloaded files resume where they stopped. " +
  "It picks up where it stopped, so nothing already fetched is downloaded twice.";

/**
 * Serves /engine/<archive> and /pack/<model> on 127.0.0.1. Models are zeros of their exact
 * sizes, so a profile seeded with sparse files a few MiB short costs only the tail. `plan`
 * queues how the next requests of a path are answered: {status}, {stallAfter} (bytes, then
 * held until the client goes), {bytesPerSecond} or {pauseAfter, resume} (bytes, then the
 * rest once the promise `resume` settles, so the test sees the state the first bytes lead to).
 */
function drainedOrClosed(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off("drain", done);
      res.off("close", done);
      resolve();
    };
    res.on("drain", done);
    res.on("close", done);
  });
}

async function startFileServer() {
  const files = new Map([
    ["/pack/madlad-q3km.gguf", { size: MODEL_BYTES }],
    ["/pack/minilm-q4.gguf", { size: JUDGE_BYTES }],
  ]);
  const plans = new Map();
  const seen = [];
  const zeros = Buffer.alloc(MiB);

  const send = async (req, res, file, start, plan) => {
    let closed = false;
    res.once("close", () => (closed = true));
    let at = start;
    let sent = 0;
    let paused = false;
    while (at < file.size && !closed) {
      if (plan.stallAfter !== undefined && sent >= plan.stallAfter) {
        if (!closed) await once(res, "close");
        return;
      }
      if (plan.pauseAfter !== undefined && sent >= plan.pauseAfter && !paused) {
        paused = true;
        await Promise.race([plan.resume, once(res, "close")]);
        continue;
      }
      const holdAt = plan.stallAfter ?? (paused ? undefined : plan.pauseAfter);
      const room = Math.min(MiB, file.size - at, holdAt === undefined ? MiB : holdAt - sent);
      const chunk = file.bytes ? file.bytes.subarray(at, at + room) : zeros.subarray(0, room);
      at += room;
      sent += room;
      if (!res.write(chunk)) await drainedOrClosed(res);
      if (plan.bytesPerSecond) await sleep((room / plan.bytesPerSecond) * 1000);
    }
    if (!closed) res.end();
  };

  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://127.0.0.1").pathname;
    const range = req.headers.range ?? null;
    seen.push({ path, range });
    const file = files.get(path);
    const plan = plans.get(path)?.shift() ?? {};
    if (!file) return res.writeHead(404).end();
    if (plan.status) return res.writeHead(plan.status).end();
    const start = range ? Number(/^bytes=(\d+)-$/.exec(range)?.[1] ?? 0) : 0;
    if (start >= file.size) return res.writeHead(416).end();
    const headers = { "Content-Type": "application/octet-stream", "Content-Length": file.size - start };
    if (range) headers["Content-Range"] = `bytes ${start}-${file.size - 1}/${file.size}`;
    res.writeHead(range ? 206 : 200, headers);
    send(req, res, file, start, plan).catch(() => res.destroy());
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    env: { PARLOWEN_ENGINE_BASE_URL: `${base}/engine`, PARLOWEN_PACK_BASE_URL: `${base}/pack` },
    serve: (path, bytes) => files.set(path, { size: bytes.length, bytes }),
    plan: (path, ...answers) => plans.set(path, answers),
    requests: (path) => seen.filter((r) => r.path === path).map((r) => r.range),
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

const engineFolder = (profile) => join(profile.dir, ".parlowen/engine");
const sizeOf = (path) => (existsSync(path) ? statSync(path).size : -1);

/** Puts a sparse file of `bytes` in the profile's engine folder, as a paused download leaves it. */
function seed(profile, name, bytes) {
  mkdirSync(engineFolder(profile), { recursive: true });
  const path = join(engineFolder(profile), name);
  writeFileSync(path, "");
  truncateSync(path, bytes);
  return path;
}

async function until(what, test, timeout = 20000) {
  const end = Date.now() + timeout;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

/** Opens the main page; `setup` may route its requests first. Resolves once a screen was chosen. */
async function openMain(browser, host, setup) {
  const page = await browser.context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  if (setup) await setup(page);
  await page.goto(host.url);
  await page.waitForSelector("#install.visible, #main-ui.visible");
  return page;
}

const screen = (page) =>
  page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const cancel = $("install-cancel");
    return {
      install: $("install").classList.contains("visible"),
      main: $("main-ui").classList.contains("visible"),
      title: document.querySelector("#install h2")?.textContent,
      pitch: $("install-pitch").textContent,
      button: $("install-btn").textContent,
      buttonShown: getComputedStyle($("install-btn")).display !== "none",
      buttonDisabled: $("install-btn").disabled,
      cancel: cancel.hidden ? null : cancel.textContent,
      label: $("progress-label").textContent,
      error: $("install-error").textContent,
      focused: document.activeElement?.id ?? null,
    };
  });

/** Keeps every text the progress label shows from now on. */
const recordLabels = (page) =>
  page.evaluate(() => {
    const label = document.getElementById("progress-label");
    window.__labels = [];
    new MutationObserver(() => window.__labels.push(label.textContent)).observe(label, { childList: true, characterData: true, subtree: true });
  });

/** A host on a fresh profile that downloads from the file server. */
async function session(env = {}) {
  const profile = makeProfile();
  const files = await startFileServer();
  const host = await startHost({ ...profile.env, ...files.env, ...env(profile) });
  return { profile, files, host };
}

describe("install screen", () => {
  let browser;
  let current;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await current?.host.stop();
    current?.files.close();
    await current?.profile.remove();
    current = undefined;
  });

  it("offers the pack on a fresh profile and says that this build downloads no engine it cannot verify", async () => {
    current = await session(() => ({}));
    current.files.serve("/engine/translate-win-x64.zip", Buffer.from("PK\u0003\u0004 some other build"));
    const page = await openMain(browser, current.host);
    assert.deepEqual(
      { ...(await screen(page)), focused: undefined },
      {
        install: true,
        main: false,
        title: "Parlowen needs its on-device language pack",
        pitch:
          "A one-time download of about 1.5 GB — the language pack (1.4 GB) and its checker (125 MB). " +
          "After it, every translation runs on this machine — nothing you translate leaves it, and it works offline. " +
          "Cancel keeps what is downloaded, and Download picks up where it stopped.",
        button: "Download & install",
        buttonShown: true,
        buttonDisabled: false,
        cancel: null,
        label: "",
        error: "",
        focused: undefined,
      },
    );

    await page.click("#install-btn");
    await page.waitForFunction(() => document.getElementById("install-error").textContent !== "");
    const shown = await screen(page);
    assert.equal(shown.error, UNVERIFIABLE_BUILD);
    assert.equal(shown.button, "Download & install");
    assert.equal(shown.buttonDisabled, false);
    assert.equal(shown.cancel, null);
    assert.deepEqual(current.files.requests("/engine/translate-win-x64.zip"), []);
    // nothing of the pack is fetched behind an engine that failed
    assert.deepEqual(current.files.requests("/pack/madlad-q3km.gguf"), []);
    assert.deepEqual(page.errors, []);
  });

  it("shows progress, pauses on Cancel and continues from the bytes on disk to the main interface", async () => {
    const modelStart = MODEL_BYTES - 48 * MiB;
    const judgeStart = JUDGE_BYTES - 8 * MiB;
    let model;
    let judge;
    current = await session((profile) => {
      model = seed(profile, "madlad-q3km.gguf", modelStart);
      judge = seed(profile, "minilm-q4.gguf", judgeStart);
      return { PARLOWEN_ENGINE_CLI: FAKE_ENGINE };
    });
    const { files } = current;
    files.plan("/pack/madlad-q3km.gguf", { stallAfter: 12 * MiB }, { status: 503 }, { bytesPerSecond: 4 * MiB });
    // The checker's 8 MiB may arrive within one progress step, so it waits for the test
    // after its first MiB.
    let releaseChecker;
    const checkerReleased = new Promise((resolve) => (releaseChecker = resolve));
    files.plan("/pack/minilm-q4.gguf", { pauseAfter: MiB, resume: checkerReleased });
    const page = await openMain(browser, current.host);
    assert.equal((await screen(page)).install, true);
    await recordLabels(page);

    await page.click("#install-btn");
    await until("12 MiB of the model on disk", () => sizeOf(model) === modelStart + 12 * MiB);
    let shown = await screen(page);
    assert.equal(shown.buttonDisabled, true);
    assert.equal(shown.cancel, "Cancel");
    assert.equal(shown.label, "Downloading language pack (1.4 GB)… 1.4 GB / 1.4 GB");

    // read in the same task as the click: the host may answer "cancelled" right after
    const stopping = await page.evaluate(() => {
      const cancel = document.getElementById("install-cancel");
      cancel.click();
      return [cancel.textContent, cancel.disabled];
    });
    assert.deepEqual(stopping, ["Stopping…", true]);
    await page.waitForFunction(() => document.getElementById("install-btn").disabled === false);
    shown = await screen(page);
    assert.equal(shown.label, "Paused — what is downloaded is kept.");
    assert.equal(shown.button, "Continue download");
    assert.equal(shown.cancel, null);
    assert.equal(shown.error, "");
    assert.equal(sizeOf(model), modelStart + 12 * MiB);

    // The server is down for one try: the cause and its fix, and the bytes stay.
    await page.click("#install-btn");
    await page.waitForFunction(() => document.getElementById("install-btn").disabled === false);
    shown = await screen(page);
    assert.equal(shown.error, NETWORK_FAILURE);
    assert.equal(shown.button, "Continue download");

    await page.click("#install-btn");
    await page.waitForFunction(
      () => /^Downloading checker \(125 MB\)… \d+ MB \/ 125 MB$/.test(document.getElementById("progress-label").textContent),
      undefined,
      { timeout: 60000 },
    );
    releaseChecker();
    await page.waitForSelector("#main-ui.visible", { timeout: 30000 });
    shown = await screen(page);
    assert.equal(shown.install, false);
    assert.equal(shown.focused, "input");
    assert.equal(sizeOf(model), MODEL_BYTES);
    assert.equal(sizeOf(judge), JUDGE_BYTES);
    const resumedAt = `bytes=${modelStart + 12 * MiB}-`;
    assert.deepEqual(files.requests("/pack/madlad-q3km.gguf"), [`bytes=${modelStart}-`, resumedAt, resumedAt]);
    assert.deepEqual(files.requests("/pack/minilm-q4.gguf"), [`bytes=${judgeStart}-`]);

    const labels = await page.evaluate(() => window.__labels);
    // the slow last stretch is long enough for an estimate, and the checker is named by its size
    assert.ok(
      labels.some((l) => /^Downloading language pack \(1\.4 GB\)… 1\.4 GB \/ 1\.4 GB · (almost done|less than a minute left)$/.test(l)),
      labels.join("\n"),
    );
    // Progress comes in 4 MiB steps, so the last step before "Installed." may fall short of the whole.
    assert.ok(labels.some((l) => /^Downloading checker \(125 MB\)… \d+ MB \/ 125 MB$/.test(l)), labels.join("\n"));
    assert.equal(labels.at(-1), "Installed.");
    assert.deepEqual(page.errors, []);
  });

  it("fetches a missing checker quietly on a later start and starts using it", async () => {
    const judgeStart = JUDGE_BYTES - 4 * MiB;
    let judge;
    let log;
    current = await session((profile) => {
      judge = seed(profile, "minilm-q4.gguf", judgeStart);
      log = join(profile.dir, "engine.log");
      writeFileSync(join(profile.dir, "model.gguf"), "model");
      return { PARLOWEN_ENGINE_CLI: FAKE_ENGINE, PARLOWEN_ENGINE_MODEL: join(profile.dir, "model.gguf"), FAKE_ENGINE_LOG: log };
    });
    const page = await openMain(browser, current.host);
    let shown = await screen(page);
    assert.equal(shown.main, true);
    assert.equal(shown.install, false);
    assert.equal(shown.focused, "input");

    await until("the checker on disk", () => sizeOf(judge) === JUDGE_BYTES);
    const embeds = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((l) => /\tstdin\t.*EMBED/.test(l)) : []);
    await until("the checker probed", () => embeds().length > 0);
    assert.deepEqual(current.files.requests("/pack/minilm-q4.gguf"), [`bytes=${judgeStart}-`]);
    shown = await screen(page);
    assert.equal(shown.install, false);
    assert.equal(await page.textContent("#error"), "");
    assert.deepEqual(page.errors, []);
  });

  it("names the supported platforms instead of offering a download, and opens the app when the bridge fails", async () => {
    current = await session(() => ({}));
    const answer = (cmd, envelope) => async (page) =>
      page.route("**/__ipc/invoke", async (route) => {
        if (route.request().postDataJSON().cmd !== cmd) return route.continue();
        const real = await (await route.fetch()).json();
        await route.fulfill({ contentType: "application/json", body: JSON.stringify(envelope(real)) });
      });

    const unsupported = await openMain(
      browser,
      current.host,
      answer("engine_status", (real) => ({ ...real, value: { ...real.value, platformSupported: false } })),
    );
    const shown = await screen(unsupported);
    assert.equal(shown.install, true);
    assert.equal(shown.buttonShown, false);
    assert.equal(shown.error, "The native engine has no binary for this platform yet (win-x64, linux-x64, macos-arm64, macos-x64 only).");

    const broken = await openMain(browser, current.host, answer("engine_status", () => ({ ok: false, error: "no <b>host</b>" })));
    assert.deepEqual(
      await broken.evaluate(() => [
        document.getElementById("install").classList.contains("visible"),
        document.getElementById("main-ui").classList.contains("visible"),
        document.getElementById("error").textContent,
        document.querySelectorAll("#error b").length,
      ]),
      [false, true, "engine bridge unavailable: no <b>host</b>", 0],
    );
  });
});
