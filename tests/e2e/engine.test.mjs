// Engine requests from a real page through the real test host, served by the fake engine.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { engineRequests, fakeEngineEnv, holdEngine, launchBrowser, makeProfile, openWindow, releaseEngine, startHost } from "./harness.mjs";

/** Waits for a condition outside the page, such as a line in the engine's log. */
async function waitUntil(condition, what, limit = 30000) {
  const end = Date.now() + limit;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

describe("engine requests from a page", () => {
  let profile;
  let host;
  let browser;
  let page;
  let env;

  before(async () => {
    profile = makeProfile();
    // Each answer waits for its own gate, so the second call is in flight behind the first and
    // the two answers reach the page apart, in an order the test decides.
    env = fakeEngineEnv(profile.dir, { script: ["request hold:first ok", "request hold:second ok"] });
    host = await startHost({ ...profile.env, ...env });
    browser = await launchBrowser();
    page = await openWindow(browser, host.url);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("hears starting then ready, and two calls in flight answer in order", async () => {
    holdEngine(env, "first");
    holdEngine(env, "second");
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
    await waitUntil(() => engineRequests(env).length === 1, "the first sentence at the engine");
    await page.evaluate(() => {
      window.__engine.second = window.__engine.call("Good night", "fra_Latn");
    });
    releaseEngine(env, "first");
    await page.waitForFunction(() => window.__engine.answered.length === 1);
    releaseEngine(env, "second");
    const outcome = await page.evaluate(async () => {
      await Promise.all([window.__engine.first, window.__engine.second]);
      return { states: window.__engine.states, answered: window.__engine.answered };
    });
    assert.deepEqual(outcome.answered, [
      { text: "Good morning", value: "[fake deu_Latn] Good morning" },
      { text: "Good night", value: "[fake fra_Latn] Good night" },
    ]);
    assert.deepEqual(outcome.states, [{ state: "starting" }, { state: "ready" }]);
    assert.equal(engineRequests(env).length, 2);
  });
});
