// Streams a 1,000-sentence text into the Translate tab through the real test host and the
// instant fake engine, and reports the page's long tasks (PerformanceObserver) during the run.
// Run by hand: node bench/main-stream.mjs [sentences]   (PARLOWEN_TESTHOST picks the build)
import { fakeEngineEnv, launchBrowser, makeProfile, openWindow, startHost } from "../tests/e2e/harness.mjs";

const count = Number(process.argv[2] ?? 1000);
const words = ["river", "window", "garden", "letter", "morning", "station", "market", "teacher", "question", "harbour"];
const sentence = (i) =>
  `Sentence ${i + 1} is about the ${words[i % words.length]} and the ${words[(i * 7 + 3) % words.length]} near it.`;
const text = Array.from({ length: count }, (_, i) => sentence(i) + ((i + 1) % 40 === 0 ? "\n\n" : " ")).join("");

const profile = makeProfile();
const host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir) });
const browser = await launchBrowser();
try {
  const page = await openWindow(browser, host.url);
  await page.waitForSelector("#main-ui.visible");
  await page.selectOption("#from", "eng_Latn");
  await page.selectOption("#to", "deu_Latn");
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks.push({ at: entry.startTime, ms: entry.duration });
    }).observe({ type: "longtask", buffered: false });
  });
  await page.fill("#input", text);
  // Filling a large text area is the browser's own work; the run counts from Ctrl+Enter.
  const runStart = await page.evaluate(() => performance.now());
  const started = Date.now();
  await page.press("#input", "Control+Enter");
  await page.waitForFunction(() => document.getElementById("run-status").dataset.phase === "done", null, {
    timeout: 600000,
    polling: 500,
  });
  const wall = Date.now() - started;
  const tasks = (await page.evaluate(() => window.__longTasks)).filter((t) => t.at >= runStart).map((t) => t.ms);
  const slots = await page.evaluate(() => document.querySelectorAll("#result .cb-slot").length);
  const longest = tasks.length ? Math.max(...tasks) : 0;
  console.log(
    JSON.stringify({
      sentences: count,
      slots,
      wallMs: wall,
      longTasks: tasks.length,
      longestTaskMs: Math.round(longest),
      over100ms: tasks.filter((t) => t > 100).length,
    }),
  );
} finally {
  await browser.close();
  await host.stop();
  await profile.remove();
}
