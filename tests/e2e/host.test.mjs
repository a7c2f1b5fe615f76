import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { launchBrowser, makeProfile, openWindow, invokeIn, startHost } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(predicate, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await sleep(50);
  }
  return false;
}

function rawGet(origin, path, headers) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = request({ hostname, port, path, headers }, (res) => {
      res.resume();
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers }));
    });
    req.on("error", reject);
    req.end();
  });
}

describe("pages against the real host", () => {
  let profile;
  let host;
  let browser;
  let page;

  before(async () => {
    profile = makeProfile();
    host = await startHost(profile.env);
    browser = await launchBrowser();
    page = await openWindow(browser, host.url);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await profile?.remove();
  });

  it("answers commands and rejects with the exact messages", async () => {
    const cases = [
      ["open_external", { url: "http://example.org" }, { ok: false, error: "only https links open externally" }],
      ["open_external", {}, {
        ok: false,
        error: "invalid args `url` for command `open_external`: command open_external missing required key url",
      }],
      ["open_external", { url: 5 }, {
        ok: false,
        error: "invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string",
      }],
      ["no_such_command", {}, { ok: false, error: "Command no_such_command not found" }],
      ["Open_external", { url: "https://x" }, { ok: false, error: "Command Open_external not found" }],
      ["plugin:app|version", {}, { ok: true, value: "0.1.0" }],
    ];
    for (const [command, args, expected] of cases) {
      assert.deepEqual(await invokeIn(page, command, args), expected, command);
    }
    const refused = await invokeIn(page, "plugin:window|set_title", { title: "x" });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /not allowed/);
  });

  it("opens an https link through the system opener as one argument", async () => {
    const url = "https://example.org/a b?q=\"x\"&y='z'|^";
    assert.deepEqual(await invokeIn(page, "open_external", { url }), { ok: true, value: null });
    assert.ok(await waitFor(() => profile.opened().includes(url)), `opened: ${profile.opened()}`);
  });

  it("runs nothing and answers nothing for a call with a wrong key", async () => {
    const url = "https://example.org/wrong-key";
    // The connection is refused at once, with no answer in its body.
    const outcome = await page.evaluate(async (target) => {
      const response = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Parlowen-Key": "0".repeat(64), "X-Parlowen-Window": "x" },
        body: JSON.stringify({ cmd: "open_external", args: { url: target } }),
      });
      return { status: response.status, body: await response.text() };
    }, url);
    assert.deepEqual(outcome, { status: 403, body: "" });
    // A good call sent after it is opened; the refused one, had it run, would have started first.
    const marker = "https://example.org/after-the-wrong-key";
    assert.deepEqual(await invokeIn(page, "open_external", { url: marker }), { ok: true, value: null });
    assert.ok(await waitFor(() => profile.opened().includes(marker)), `opened: ${profile.opened()}`);
    assert.ok(!profile.opened().includes(url));
  });

  it("blocks an inline script and an inline handler added to the DOM", async () => {
    const result = await page.evaluate(async () => {
      // Each blocked piece reports its violation; the wait ends when both have.
      const violations = new Set();
      const both = new Promise((resolve) =>
        document.addEventListener("securitypolicyviolation", (event) => {
          violations.add(event.effectiveDirective);
          if (violations.size === 2) resolve();
        }),
      );
      const script = document.createElement("script");
      script.textContent = "window.__injected = true";
      document.body.append(script);
      const img = document.createElement("div");
      img.innerHTML = "<img src=x onerror=\"window.__injected = true\">";
      document.body.append(img);
      await both;
      return { ran: window.__injected === true, violations: [...violations].sort() };
    });
    assert.deepEqual(result, { ran: false, violations: ["script-src-attr", "script-src-elem"] });
  });

  it("serves pages with the policy and refuses foreign hosts and origins", async () => {
    const own = await rawGet(host.origin, "/", {});
    assert.equal(own.status, 200);
    assert.match(own.headers["content-security-policy"], /^default-src 'self'; base-uri 'self'; object-src 'none'; script-src /);
    assert.equal(own.headers["access-control-allow-origin"], undefined);
    assert.equal((await rawGet(host.origin, "/", { Host: "evil.example" })).status, 403);
    assert.equal((await rawGet(host.origin, "/", { Origin: "http://evil.example" })).status, 403);
  });

  it("keeps the main window alive on a close request", async () => {
    assert.deepEqual((await host.windows()).map((w) => [w.label, w.visible]), [["main", true]]);
    const closed = await host.control("close", { label: "main" });
    assert.deepEqual(closed.body, { closed: false });
    assert.deepEqual((await host.windows()).map((w) => [w.label, w.visible]), [["main", false]]);
    assert.deepEqual(await invokeIn(page, "plugin:app|version", {}), { ok: true, value: "0.1.0" });
  });

  it("carries out a page's calls made together in the order it made them", async () => {
    // The large save's body takes longest to arrive; in order, the job ends as the last save.
    const calls = [
      ["job_save", { key: "order", json: "A".repeat(8 << 20) }],
      ["job_save", { key: "order", json: "B" }],
      ["job_clear", { key: "order" }],
      ["job_save", { key: "order", json: "C" }],
    ];
    const answers = await page.evaluate(
      (list) => Promise.all(list.map(([command, args]) => window.__PARLOWEN_IPC__.invoke(command, args))),
      calls,
    );
    assert.deepEqual(answers, [null, null, null, null]);
    const loaded = await invokeIn(page, "job_load", { key: "order" });
    assert.equal(loaded.value, "C", `the job holds ${String(loaded.value).length} characters: ${String(loaded.value).slice(0, 8)}…`);
  });

  it("lets a call waiting for one its page never sent go on once the page is reloaded", async () => {
    // The first call never leaves the page; the second reaches the host and waits its turn.
    await page.route("**/__ipc/invoke", (route) => (route.request().postDataJSON().cmd === "held" ? undefined : route.continue()));
    const url = "https://example.org/after-a-reload";
    await page.evaluate((target) => {
      window.__PARLOWEN_IPC__.invoke("held", {});
      window.__PARLOWEN_IPC__.invoke("open_external", { url: target });
    }, url);
    await page.reload();
    await page.unroute("**/__ipc/invoke");
    assert.ok(await waitFor(() => profile.opened().includes(url)), `opened: ${profile.opened()}`);
    await page.waitForFunction(() => Boolean(window.__PARLOWEN_IPC__));
    await page.evaluate(() => window.__PARLOWEN_TEST_EVENTS__);
  });

  it("refuses the control endpoints without the control token", async () => {
    const response = await fetch(`${host.origin}/__control/windows`);
    assert.equal(response.status, 403);
  });
});

describe("test host lifetime", () => {
  it("ends when its standard input closes", async () => {
    const profile = makeProfile();
    const host = await startHost(profile.env);
    assert.deepEqual(await host.stop(), { code: 0, signal: null });
    await profile.remove();
  });
});
