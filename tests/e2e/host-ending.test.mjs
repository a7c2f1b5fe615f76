// How the test host ends: cleanly with engine work in flight, and without a trace when it is
// killed outright; and how it answers calls it cannot read.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fakeEngineEnv, makeProfile, rawInvoker, startHost } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(predicate, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await sleep(20);
  }
  return false;
}

/** A process that is gone or only a zombie left for its reaper. */
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

function logLines(log) {
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
}
const enginePids = (log) => logLines(log).filter((l) => l.split("\t")[1] === "start").map((l) => Number(l.split("\t")[0]));

/** A host over the fake engine with a private temporary folder for its request files. */
async function engineHost(profile, script) {
  const tmp = join(profile.dir, "tmp");
  mkdirSync(tmp, { recursive: true });
  const env = fakeEngineEnv(profile.dir, { script });
  const host = await startHost({ ...profile.env, ...env, TMPDIR: tmp, PARLOWEN_GPU_LAYERS: "0" });
  return { host, tmp, log: env.FAKE_ENGINE_LOG, invoke: await rawInvoker(host) };
}

// Each engine's log entry that shows it at work on the sentence.
const busyEngines = {
  "daemon waiting for its reply": { script: ["request silent"], busy: (lines) => lines.some((l) => l.includes("\tstdin\t")) },
  "daemon busy in a request": {
    script: ["request delay 60000 ok"],
    busy: (lines) => lines.some((l) => l.includes("\tstdin\t")),
    files: true,
  },
  // No request file is written before the daemon is ready.
  "daemon that never gets ready and ignores its input": {
    script: ["start hang"],
    busy: (lines) => lines.some((l) => l.includes("\tfds")),
    files: false,
  },
  "one-shot run": {
    script: ["start exit 1", "oneshot sleep 60000"],
    busy: (lines) => lines.some((l) => l.includes("\tstart\toneshot")),
    files: true,
  },
};

describe("test host ending with engine work in flight", () => {
  const kinds = ["daemon waiting for its reply", "one-shot run"];
  const ways = ["stdin", "SIGTERM"];
  for (let run = 0; run < 20; run++) {
    const kind = kinds[run % 2];
    const way = ways[Math.floor(run / 2) % 2];
    it(`run ${run + 1}: ${kind}, ended by ${way}`, async () => {
      const profile = makeProfile();
      try {
        const { host, tmp, log, invoke } = await engineHost(profile, busyEngines[kind].script);
        const call = invoke({ cmd: "engine_translate", args: { text: "Good morning", target: "deu_Latn" } }).catch(
          (error) => ({ status: 0, body: String(error) }),
        );
        assert.ok(await waitFor(() => busyEngines[kind].busy(logLines(log))), "the engine never got the sentence");
        if (way === "stdin") host.stop();
        else host.kill("SIGTERM");
        assert.deepEqual(await host.exited, { code: 0, signal: null });
        assert.deepEqual(await call, { status: 200, body: '{"ok":false,"error":"the application is quitting"}' });
        const pids = enginePids(log);
        assert.ok(pids.length > 0);
        assert.deepEqual(pids.filter(alive), [], "engine processes outlived the host");
        assert.deepEqual(readdirSync(tmp), [], "request files outlived the host");
      } finally {
        await profile.remove();
      }
    });
  }
});

describe("test host killed outright", () => {
  for (const kind of ["daemon busy in a request", "daemon that never gets ready and ignores its input", "one-shot run"]) {
    it(`leaves no ${kind} behind, and the next start removes its request folder`, async () => {
      const profile = makeProfile();
      try {
        const { host, tmp, log, invoke } = await engineHost(profile, busyEngines[kind].script);
        invoke({ cmd: "engine_translate", args: { text: "Good morning", target: "deu_Latn" } }).catch(() => {});
        assert.ok(await waitFor(() => busyEngines[kind].busy(logLines(log))), "the engine never got the sentence");
        const folder = `parlowen-${host.pid}-`;
        host.kill("SIGKILL");
        assert.deepEqual(await host.exited, { code: null, signal: "SIGKILL" });
        const pids = enginePids(log);
        assert.ok(pids.length > 0);
        assert.ok(await waitFor(() => pids.every((pid) => !alive(pid))), `engines still running: ${pids.filter(alive)}`);

        const stale = readdirSync(tmp).filter((name) => name.startsWith(folder));
        assert.equal(stale.length, busyEngines[kind].files ? 1 : 0, "the killed host's request folder");
        const next = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir), TMPDIR: tmp });
        assert.deepEqual(readdirSync(tmp).filter((name) => name.startsWith(folder)), []);
        assert.deepEqual(await next.stop(), { code: 0, signal: null });
      } finally {
        await profile.remove();
      }
    });
  }
});

describe("calls the test host cannot read or must not answer", () => {
  it("answers every refused envelope with malformed call and keeps serving", async () => {
    const profile = makeProfile();
    const host = await startHost(profile.env);
    try {
      const invoke = await rawInvoker(host);
      const nested = (depth) => "[".repeat(depth) + "]".repeat(depth);
      const malformed = { status: 400, body: '{"ok":false,"error":"malformed call"}' };
      const cases = [
        ["lone high surrogate", '{"cmd":"open_external","args":{"url":"https://x/\\ud800"}}', malformed],
        ["lone low surrogate", '{"cmd":"engine_translate","args":{"text":"a\\udc00b","target":"deu_Latn"}}', malformed],
        ["50,000 levels deep", `{"cmd":"open_external","args":{"url":${nested(50000)}}}`, malformed],
        ["bytes not a boolean", '{"cmd":"open_external","args":{"url":"https://x"},"bytes":"yes"}', malformed],
        ["args an array", '{"cmd":"open_external","args":["https://x"]}', malformed],
        ["command not a string", '{"cmd":5,"args":{}}', malformed],
        ["not JSON", "open_external", malformed],
        ["nested within the limit", `{"cmd":"no_such","args":{"a":${nested(60)}}}`, {
          status: 200,
          body: '{"ok":false,"error":"Command no_such not found"}',
        }],
      ];
      for (const [label, body, expected] of cases) assert.deepEqual(await invoke(body), expected, label);
      assert.deepEqual(await invoke({ cmd: "plugin:app|version", args: {} }), { status: 200, body: '{"ok":true,"value":"0.1.0"}' });
    } finally {
      await host.stop();
      await profile.remove();
    }
  });

  it("holds no server thread for calls it leaves unanswered", async () => {
    const profile = makeProfile();
    const host = await startHost(profile.env);
    try {
      const invoke = await rawInvoker(host);
      const refused = [];
      for (let i = 0; i < 100; i++) {
        const wrong = i % 2 === 0 ? { key: "0".repeat(64) } : { window: "no-such-window" };
        refused.push(invoke({ cmd: "open_external", args: { url: `https://example.org/refused-${i}` } }, wrong));
      }
      // With every refused call still held, neither of these would be served.
      assert.deepEqual(await invoke({ cmd: "plugin:app|version", args: {} }), { status: 200, body: '{"ok":true,"value":"0.1.0"}' });
      assert.equal((await fetch(host.url)).status, 200);
      for (const outcome of await Promise.all(refused)) assert.deepEqual(outcome, { status: 403, body: "" });
      assert.deepEqual(profile.opened().filter((url) => url.includes("refused-")), []);
    } finally {
      await host.stop();
      await profile.remove();
    }
  });
});
