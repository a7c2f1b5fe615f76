// The Apertium engine program through the real test host, from a real page: real translations,
// a route through a pivot, an unsupported pair, text that is not words, a killed pipeline
// process and many sentences at once.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { apertiumEngineEnv, hostSession, invokeIn } from "./harness.mjs";

/** The processes below `root`, each with its command line. */
function descendants(root) {
  const parents = new Map();
  const commands = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      commands.set(Number(entry), readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0").join(" "));
    } catch {
      // the process ended while we looked
    }
  }
  const below = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  return [...commands].filter(([pid]) => below(pid)).map(([pid, command]) => ({ pid, command }));
}

/** Types a text into the Translate tab, runs it with Ctrl+Enter and gives what the run ended with. */
async function typeAndRun(page, text) {
  await page.fill("#input", text);
  await page.press("#input", "Control+Enter");
  await page.waitForFunction(
    () => document.getElementById("translate").textContent === "Translate" && !document.getElementById("translate").disabled,
    null,
    { timeout: 60000 },
  );
  return page.evaluate(() => ({
    to: document.getElementById("to").value,
    result: document.getElementById("result").textContent,
    warnings: [...document.querySelectorAll("#warnings p")].map((p) => p.textContent),
    error: document.getElementById("error").classList.contains("visible") ? document.getElementById("error").textContent : "",
  }));
}

describe("the Apertium engine on a machine whose graphics card is asked for", () => {
  it("starts again on the processor and says so in its status", async () => {
    const session = await hostSession({ ...apertiumEngineEnv(), PARLOWEN_GPU_LAYERS: "99" });
    try {
      const result = await invokeIn(session.page, "engine_translate", { text: "The house is big.", source: "eng_Latn", target: "spa_Latn" });
      assert.deepEqual(result, { ok: true, value: "La casa es grande." });
      const status = await invokeIn(session.page, "engine_status", {});
      assert.equal(status.ok, true);
      assert.equal(status.value.daemonLive, true);
      assert.equal(status.value.gpuLayers, 0);
    } finally {
      await session.close();
    }
  });
});

describe("the Apertium engine through the real host", () => {
  let session;
  let host;
  let page;
  const translate = (text, source, target) => invokeIn(page, "engine_translate", { text, source, target });

  before(async () => {
    session = await hostSession(apertiumEngineEnv());
    ({ host, page } = session);
  });
  after(() => session?.close());

  it("translates both ways between English and Spanish and through a pivot", async () => {
    const cases = [
      ["The committee did not approve the budget for 2025.", "eng_Latn", "spa_Latn", ["no aprobó", "2025"]],
      ["El comité no aprobó el presupuesto para 2025.", "spa_Latn", "eng_Latn", ["committee did not approve", "2025"]],
      // French has no English direction of its own: French to Spanish, then Spanish to English
      ["Le chat est sur la table.", "fra_Latn", "eng_Latn", ["cat is on the table"]],
      ["The house is big.", "eng_Latn", "por_Latn", ["casa é grande"]],
    ];
    for (const [text, source, target, parts] of cases) {
      const answer = await translate(text, source, target);
      assert.equal(answer.ok, true, `${source} → ${target}: ${answer.error}`);
      for (const part of parts) assert.ok(answer.value.includes(part), `${source} → ${target}: ${answer.value}`);
    }
  });

  it("answers an unsupported pair with the engine's message and keeps serving", async () => {
    const refused = await translate("The house is big.", "eng_Latn", "deu_Latn");
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^translate engine failed: unsupported language pair: eng_Latn → deu_Latn \(installed: .*eng_Latn ↔ spa_Latn/);
    const next = await translate("The house is big.", "eng_Latn", "spa_Latn");
    assert.deepEqual(next, { ok: true, value: "La casa es grande." });
  });

  it("gives back stream-format characters, an address, an e-mail address and line breaks", async () => {
    const symbols = "^ $ [ ] { } \\ / @ < > ~";
    const answer = await translate(
      `Write to me@example.org or see https://example.org/p/q1?a=1&b=[2]#x9 now.\nKeep ${symbols} as they are.`,
      "eng_Latn",
      "spa_Latn",
    );
    assert.equal(answer.ok, true, answer.error);
    for (const part of ["me@example.org", "https://example.org/p/q1?a=1&b=[2]#x9", symbols]) {
      assert.ok(answer.value.includes(part), `${JSON.stringify(part)} in ${JSON.stringify(answer.value)}`);
    }
    assert.equal(answer.value.split("\n").length, 2, JSON.stringify(answer.value));
  });

  it("restarts a pipeline whose process was killed and answers the next sentence", async () => {
    assert.equal((await translate("The dog.", "eng_Latn", "spa_Latn")).ok, true);
    const generator = () => descendants(host.pid).filter((p) => p.command.includes("eng-spa.autogen.bin"));
    const [before] = generator();
    assert.ok(before, JSON.stringify(descendants(host.pid)));
    process.kill(before.pid, "SIGKILL");
    const next = await translate("The dog is big.", "eng_Latn", "spa_Latn");
    assert.deepEqual(next, { ok: true, value: "El perro es grande." });
    const [after] = generator();
    assert.ok(after && after.pid !== before.pid, "a new pipeline serves the direction");
  });

  it("leaves no pipeline process behind when the engine itself is killed, and the host starts a new one", async () => {
    assert.equal((await translate("The dog.", "eng_Latn", "spa_Latn")).ok, true);
    const engine = descendants(host.pid).find((p) => p.command.includes(" --serve "));
    assert.ok(engine, JSON.stringify(descendants(host.pid)));
    const stages = descendants(engine.pid);
    assert.ok(stages.some((p) => p.command.includes("eng-spa.autogen.bin")), JSON.stringify(stages));
    process.kill(engine.pid, "SIGKILL");
    // A stage ends with the engine, whether or not anyone reaps it afterwards.
    const running = (pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
      } catch {
        return false;
      }
    };
    const end = Date.now() + 30000;
    while (stages.some((p) => running(p.pid)) && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(stages.filter((p) => running(p.pid)), [], "stages outlived their engine");
    assert.deepEqual(await translate("The dog is big.", "eng_Latn", "spa_Latn"), { ok: true, value: "El perro es grande." });
  });

  it("answers 200 sentences sent at once, each with its own translation", async () => {
    const answers = await page.evaluate(() =>
      Promise.all(
        Array.from({ length: 200 }, (_, n) =>
          window.__PARLOWEN_IPC__.invoke("engine_translate", { text: `I have ${n + 1} red books.`, source: "eng_Latn", target: "spa_Latn" }),
        ),
      ),
    );
    assert.equal(answers.length, 200);
    answers.forEach((answer, n) => assert.equal(answer, `Tengo ${n + 1} libros rojos.`));
  });
});

describe("the Translate tab with the Apertium engine", () => {
  let session;
  let page;
  const consoleLines = [];

  before(async () => {
    session = await hostSession(apertiumEngineEnv(), async (browser, url) => {
      const opened = await browser.context.newPage();
      opened.on("console", (message) => consoleLines.push(message.text()));
      await opened.goto(url);
      await opened.waitForSelector("#main-ui.visible");
      return opened;
    });
    ({ page } = session);
  });
  after(() => session?.close());

  const run = async (source, target, text) => {
    await page.selectOption("#from", source);
    await page.selectOption("#to", target);
    return typeAndRun(page, text);
  };

  it("translates an English text of two paragraphs into Spanish, paragraphs kept, no warning", async () => {
    const text =
      "The committee met in the capital on Monday. It did not approve the budget of the city.\n\n" +
      "The members will meet again in March. They want a new plan for the schools and the hospitals.";
    const end = await run("eng_Latn", "spa_Latn", text);
    assert.equal(end.error, "");
    const paragraphs = end.result.split("\n\n");
    assert.equal(paragraphs.length, 2, JSON.stringify(end.result));
    assert.match(paragraphs[0], /comité.*no aprobó el presupuesto/is, paragraphs[0]);
    assert.match(paragraphs[1], /miembros.*escuelas y los hospitales/s, paragraphs[1]);
    assert.deepEqual(end.warnings, []);
  });

  it("keeps addresses, e-mail addresses and stream-format characters through the pipeline", async () => {
    const end = await run("eng_Latn", "spa_Latn", "Write to me@example.org or see https://example.org/top/news now. Keep ^ $ { } \\ / < > as they are.");
    assert.equal(end.error, "");
    for (const part of ["me@example.org", "https://example.org/top/news", "^ $ { } \\ / < >"]) {
      assert.ok(end.result.includes(part), `${JSON.stringify(part)} in ${JSON.stringify(end.result)}`);
    }
  });

  it("detects Basque under Auto-detect and translates it into English", async () => {
    const text = "Gaur ez dut denborarik, baina bihar deituko dizut.";
    const end = await run("auto", "eng_Latn", text);
    assert.equal(end.error, "");
    assert.notEqual(end.result, text);
    assert.match(end.result, /tomorrow/i, end.result);
  });

  it("names the language Auto-detect took the text for when the engine cannot translate it", async () => {
    const end = await run("auto", "fra_Latn", "Gaur ez dut denborarik, baina bihar deituko dizut.");
    assert.match(end.error, /^Auto-detect took this text for Basque, and this engine cannot translate Basque into French\. If it is not, pick its language as the source\./);
  });

  it("translates a text holding lone surrogates, each as U+FFFD", async () => {
    await page.selectOption("#from", "eng_Latn");
    await page.selectOption("#to", "spa_Latn");
    // Set in the page: the escapes become lone surrogates there, not in the test's transport.
    await page.evaluate(() => {
      const input = document.getElementById("input");
      input.value = "The house is big. Bad \uD800 high, \uDC00 low.";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await page.press("#input", "Control+Enter");
    await page.waitForFunction(
      () => document.getElementById("translate").textContent === "Translate" && !document.getElementById("translate").disabled,
      null,
      { timeout: 60000 },
    );
    const end = await page.evaluate(() => ({
      result: document.getElementById("result").textContent,
      error: document.getElementById("error").classList.contains("visible") ? document.getElementById("error").textContent : "",
    }));
    assert.equal(end.error, "");
    assert.match(end.result, /^La casa es grande\. .*\uFFFD.*\uFFFD/, end.result);
  });

  it("explains an unsupported pair and names the installed pairs", async () => {
    const end = await run("eng_Latn", "deu_Latn", "The house is big.");
    assert.ok(
      consoleLines.some((line) => line.includes("translate engine failed: unsupported language pair: eng_Latn → deu_Latn")),
      JSON.stringify(consoleLines),
    );
    assert.match(end.error, /^This engine cannot translate between these two languages\. Pick one of the pairs this engine has: .*English ↔ Spanish/);
  });
});

describe("a fresh profile's first run with the Apertium engine", () => {
  let session;
  let page;

  before(async () => {
    // A desktop with no handler for web links: the XDG folders name no application at all.
    const none = "/nonexistent/parlowen-no-handlers";
    session = await hostSession({ ...apertiumEngineEnv(), XDG_DATA_DIRS: none, XDG_DATA_HOME: none, XDG_CONFIG_HOME: none, XDG_CONFIG_DIRS: none });
    ({ page } = session);
  });
  after(() => session?.close());

  it("translates typed English on Ctrl+Enter without a setting touched, into the first language the engine reaches", async () => {
    // The table's first language after English, which this engine cannot reach.
    assert.equal(await page.inputValue("#to"), "fas_Arab");
    // Every phase the status line and the error line go through, so a failure shown for a moment counts.
    await page.evaluate(() => {
      const seen = (window.__seen = { phases: [], errors: [] });
      const status = document.getElementById("run-status");
      const error = document.getElementById("error");
      new MutationObserver(() => {
        if (status.dataset.phase && seen.phases.at(-1) !== status.dataset.phase) seen.phases.push(status.dataset.phase);
        if (error.classList.contains("visible")) seen.errors.push(error.textContent);
      }).observe(document.getElementById("main-ui"), { subtree: true, attributes: true, childList: true, characterData: true });
    });
    const end = await typeAndRun(page, "The house is big.");
    assert.deepEqual(end, { to: "spa_Latn", result: "La casa es grande.", warnings: [], error: "" });
    const seen = await page.evaluate(() => window.__seen);
    assert.ok(!seen.phases.includes("failed"), JSON.stringify(seen));
    assert.deepEqual(seen.errors, []);
    assert.equal(
      await page.textContent("#run-status .cb-run__note"),
      "Translated into Spanish: this engine cannot translate English into Persian.",
    );
    await page.click("#tab-settings");
    await page.waitForSelector("#view-settings:not([hidden])");
    assert.equal(await page.inputValue("#set-to"), "spa_Latn");

    // Said once: the next run into the target now in use carries no note.
    await page.click("#tab-translate");
    await typeAndRun(page, "The house is small.");
    assert.equal(await page.locator("#run-status .cb-run__note").count(), 0);
  });

  it("states in Settings the facts of the engine PARLOWEN_ENGINE_CLI names", async () => {
    await page.click("#tab-settings");
    await page.waitForFunction(() => document.querySelectorAll("#set-engine dt").length >= 4);
    const facts = await page.evaluate(() =>
      Object.fromEntries([...document.querySelectorAll("#set-engine dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])),
    );
    assert.match(facts.Engine, /^parlowen-engine — the engine PARLOWEN_ENGINE_CLI names/);
    assert.equal(facts.Checker, "not installed — Best runs its guards only; PARLOWEN_ENGINE_JUDGE names a checker for parlowen-engine");
    assert.equal(facts["On disk"], "nothing in Parlowen’s engine folder — parlowen-engine runs from where PARLOWEN_ENGINE_CLI points");

    // The Guide cannot open here, and the window says so.
    await page.click(".set-help__link >> text=Guide");
    await page.waitForSelector("#set-help-error:not([hidden])");
    assert.match(await page.textContent("#set-help-error"), /^Could not open https:\/\/parlowen\.app\/docs: \S/);
    await page.click("#tab-translate");
  });

  it("keeps a stored launch target, and the engine's refusal of it is shown", async () => {
    await page.evaluate(() => localStorage.setItem("parlowen.desktop.prefs", JSON.stringify({ defaultSource: "auto", defaultTarget: "fas_Arab" })));
    await page.reload();
    await page.waitForSelector("#main-ui.visible");
    const end = await typeAndRun(page, "The house is big.");
    assert.equal(end.to, "fas_Arab");
    assert.match(end.error, /^Auto-detect took this text for English, and this engine cannot translate English into Persian\./);
  });
});
