// Engine requests from a real page through the real test host, served by the fake engine.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { TESTHOST, launchBrowser, makeProfile, openWindow, startHost } from "./harness.mjs";

const FAKE_ENGINE =
  process.env.PARLOWEN_FAKE_ENGINE ?? join(dirname(TESTHOST), "tests/fake-engine/parlowen-fake-engine");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The fake engine and a stand-in model (an override is taken whatever its size), no checker. */
function engineEnv(dir, script) {
  writeFileSync(join(dir, "model.gguf"), "model");
  writeFileSync(join(dir, "engine.script"), script.join("\n") + "\n");
  return {
    PARLOWEN_ENGINE_CLI: FAKE_ENGINE,
    PARLOWEN_ENGINE_MODEL: join(dir, "model.gguf"),
    FAKE_ENGINE_SCRIPT: join(dir, "engine.script"),
    FAKE_ENGINE_LOG: join(dir, "engine.log"),
  };
}

describe("engine requests from a page", () => {
  let profile;
  let host;
  let browser;
  let page;
  let log;

  before(async () => {
    profile = makeProfile();
    // The first sentence takes a while, so the second call is in flight behind it; the second
    // takes a while too, so the two answers reach the page well apart and their order shows.
    const env = engineEnv(profile.dir, ["request delay 400 ok", "request delay 300 ok"]);
    log = env.FAKE_ENGINE_LOG;
    host = await startHost({ ...profile.env, ...env });
    browser = await launchBrowser();
    page = await openWindow(browser, host.url);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    profile?.remove();
  });

  it("hears starting then ready, and two calls in flight answer in order", async () => {
    await page.evaluate(() => {
      const ipc = window.__PARLOWEN_IPC__;
      window.__engine = { states: [], answered: [] };
      ipc.listen("engine-daemon-state", ipc.transformCallback((payload) => window.__engine.states.push(payload), false));
      const call = (text, target) =>
        ipc.invoke("engine_translate", { text, target }).then(
          (value) => window.__engine.answered.push({ text, value }),
          (error) => window.__engine.answered.push({ text, error }),
        );
      window.__engine.call = call;
      window.__engine.first = call("Good morning", "deu_Latn");
    });
    const requests = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((l) => l.includes("\tstdin\t")) : []);
    for (let i = 0; i < 250 && requests().length === 0; i++) await sleep(20);
    assert.equal(requests().length, 1, "the first sentence reached the engine");

    const outcome = await page.evaluate(async () => {
      const second = window.__engine.call("Good night", "fra_Latn");
      await Promise.all([window.__engine.first, second]);
      return { states: window.__engine.states, answered: window.__engine.answered };
    });
    assert.deepEqual(outcome.answered, [
      { text: "Good morning", value: "[fake deu_Latn] Good morning" },
      { text: "Good night", value: "[fake fra_Latn] Good night" },
    ]);
    assert.deepEqual(outcome.states, [{ state: "starting" }, { state: "ready" }]);
    assert.equal(requests().length, 2);
  });
});
