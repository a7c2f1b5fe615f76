// Starts the test host and headless Chromium for end-to-end tests of the real pages
// against the real host.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, chmodSync, existsSync, readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const ROOT = resolve(import.meta.dirname, "../..");
export const TESTHOST = process.env.PARLOWEN_TESTHOST ?? join(ROOT, "build/parlowen-testhost");
export const FAKE_ENGINE =
  process.env.PARLOWEN_FAKE_ENGINE ?? join(dirname(TESTHOST), "tests/fake-engine/parlowen-fake-engine");

/**
 * Environment that points the host at the fake engine, with stand-in model files in `dir`
 * (overrides are taken whatever their size). `script` lines become the engine's behaviour
 * script; `judge` false leaves the checker out. Script steps "hold" and "hold:<name>" wait
 * while the test holds that gate (holdEngine, releaseEngine).
 */
export function fakeEngineEnv(dir, { script = [], judge = false } = {}) {
  const model = join(dir, "model.gguf");
  writeFileSync(model, "model");
  const env = {
    PARLOWEN_ENGINE_CLI: FAKE_ENGINE,
    PARLOWEN_ENGINE_MODEL: model,
    FAKE_ENGINE_LOG: join(dir, "engine.log"),
    FAKE_ENGINE_HOLD: join(dir, "hold"),
  };
  if (judge) {
    env.PARLOWEN_ENGINE_JUDGE = join(dir, "judge.gguf");
    writeFileSync(env.PARLOWEN_ENGINE_JUDGE, "judge");
  }
  if (script.length) {
    env.FAKE_ENGINE_SCRIPT = join(dir, "engine.script");
    writeFileSync(env.FAKE_ENGINE_SCRIPT, script.join("\n") + "\n");
  }
  return env;
}

const gate = (env, name) => (name ? `${env.FAKE_ENGINE_HOLD}.${name}` : env.FAKE_ENGINE_HOLD);
/** Holds the fake engine's steps scripted as "hold" (or "hold:<name>") until released. */
export const holdEngine = (env, name) => writeFileSync(gate(env, name), "");
export const releaseEngine = (env, name) => rmSync(gate(env, name), { force: true });

/** The request lines the fake engine has read so far. */
export const engineRequests = (env) =>
  existsSync(env.FAKE_ENGINE_LOG) ? readFileSync(env.FAKE_ENGINE_LOG, "utf8").split("\n").filter((l) => l.split("\t")[1] === "stdin") : [];

/** The Apertium engine built beside the test host, with the installed pairs' modes as its model. */
export const APERTIUM_ENGINE = process.env.PARLOWEN_APERTIUM_ENGINE ?? join(dirname(TESTHOST), "parlowen-engine");
export const APERTIUM_MODES = "/usr/share/apertium/modes";
export const apertiumEngineEnv = () => ({ PARLOWEN_ENGINE_CLI: APERTIUM_ENGINE, PARLOWEN_ENGINE_MODEL: APERTIUM_MODES });

// A page's start-up fetches a missing checker on its own; without a server of its own a test's
// downloads go to a loopback port that refuses, never to the real servers.
const OFFLINE_DOWNLOADS = {
  PARLOWEN_ENGINE_BASE_URL: "http://127.0.0.1:9/engine",
  PARLOWEN_PACK_BASE_URL: "http://127.0.0.1:9/pack",
};

/** A private profile and XDG tree whose https handler records the URLs it is given. */
export function makeProfile() {
  const dir = mkdtempSync(join(tmpdir(), "parlowen-e2e-"));
  const recorder = join(dir, "record-url");
  const record = join(dir, "opened.txt");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(dir, "data/applications"), { recursive: true });
  mkdirSync(join(dir, "config"), { recursive: true });
  writeFileSync(
    join(dir, "data/applications/recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(join(dir, "config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n");
  return {
    dir,
    env: {
      HOME: dir,
      XDG_DATA_HOME: join(dir, "data"),
      XDG_DATA_DIRS: join(dir, "data"),
      XDG_CONFIG_HOME: join(dir, "config"),
      XDG_CONFIG_DIRS: join(dir, "config"),
      ...OFFLINE_DOWNLOADS,
    },
    opened: () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []),
    remove: async () => {
      // A host's web view helpers end a moment after the host and write into the profile
      // until they do; a process that never ends is a leak the test should report.
      const end = Date.now() + 60_000;
      while (processesAt(dir).length > 0 && Date.now() < end) await sleep(50);
      const left = processesAt(dir);
      if (left.length > 0) throw new Error(`processes of ${dir} still running: ${JSON.stringify(left)}`);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** The processes started with `dir` as their home (a host and all it spawned), by pid and command. */
function processesAt(dir) {
  const mark = `HOME=${dir}\0`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = readFileSync(`/proc/${entry}/environ`, "latin1");
      if (!environ.startsWith(mark) && !environ.includes(`\0${mark}`)) continue;
      found.push({ pid: Number(entry), command: readFileSync(`/proc/${entry}/cmdline`, "latin1").split("\0").join(" ").trim() });
    } catch {
      continue; // ended while listed, or another user's
    }
  }
  return found;
}

/**
 * A private profile, a test host with `env` and a browser, for a describe block's before and
 * after; `open` gives the page of the main window (by default through openWindow).
 */
export async function hostSession(env = {}, open = openWindow) {
  const profile = makeProfile();
  const host = await startHost({ ...profile.env, ...env });
  const browser = await launchBrowser();
  const page = await open(browser, host.url);
  return {
    profile,
    host,
    browser,
    page,
    close: async () => {
      await browser.close();
      await host.stop();
      await profile.remove();
    },
  };
}

/** Starts build/parlowen-testhost; resolves once it printed its URL and control token. */
export async function startHost(env = {}) {
  const child = spawn(TESTHOST, [], {
    env: { ...process.env, USERPROFILE: "", ...env },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolveLine, reject) => {
    lines.once("line", resolveLine);
    child.once("exit", (code) => reject(new Error(`test host exited with ${code} before it was ready`)));
  });
  const { url, control } = JSON.parse(first);
  const origin = new URL(url).origin;
  const controlCall = async (action, body) => {
    const response = await fetch(`${origin}/__control/${action}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "X-Parlowen-Control": control, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, body: await response.json() };
  };
  const exited = new Promise((resolveExit) => child.once("exit", (code, signal) => resolveExit({ code, signal })));
  return {
    pid: child.pid,
    kill: (signal) => child.kill(signal),
    url,
    origin,
    control: controlCall,
    windows: async () => (await controlCall("windows")).body,
    exited,
    stop: async () => {
      child.stdin.end();
      return exited;
    },
  };
}

/** `args`: further Chromium switches (a fake microphone, for one). */
export async function launchBrowser({ args = [] } = {}) {
  const userData = mkdtempSync(join(tmpdir(), "parlowen-chromium-"));
  const context = await chromium.launchPersistentContext(userData, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
      ...args,
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userData, { recursive: true, force: true });
    },
  };
}

/** Opens the page of a host window and waits until its bridge is ready. */
export async function openWindow(browser, url) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
  await page.evaluate(() => window.__PARLOWEN_TEST_EVENTS__);
  page.errors = errors;
  return page;
}

/** Calls a command from inside the page; resolves {ok, value} or {ok: false, error}. */
export function invokeIn(page, command, args) {
  return page.evaluate(
    ([c, a]) =>
      window.__PARLOWEN_IPC__.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error }),
      ),
    [command, args],
  );
}

/**
 * Calls the host's command endpoint directly, as a page of the main window would, with the key
 * and window token read from the page the host serves. Resolves {status, body}.
 */
export async function rawInvoker(host) {
  const html = await (await fetch(host.url)).text();
  const key = /const KEY = "([0-9a-f]+)"/.exec(html)?.[1];
  const token = new URL(host.url).searchParams.get("window");
  if (!key || !token) throw new Error("the page carries no bridge key");
  return async (body, { key: useKey = key, window = token } = {}) => {
    const response = await fetch(`${host.origin}/__ipc/invoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Parlowen-Key": useKey, "X-Parlowen-Window": window },
      body: typeof body === "string" ? body : JSON.stringify(body),
    });
    return { status: response.status, body: await response.text() };
  };
}
