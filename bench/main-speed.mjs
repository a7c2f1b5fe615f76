// Speed of the main window, each figure beside its reference from the same run:
// - a Translate-tab run of 300, 1,000 and 10,000 sentences with the instant fake engine, per
//   sentence, in headless Chromium through the test shell and in the real window: the wall
//   time, the host's own round trip measured beside it, and the page's share (the difference),
//   split into the time before the first engine call, between calls and after the last answer;
//   Chromium also splits the renderer's busy time into script, style and layout, and runs a
//   second time with the page told it composites in software (headless Chromium has no GPU
//   either, and the window under Xvfb is told so by the desktop shell); the window
//   splits an engine call of the run into the host's command, the wait of its main loop before
//   the reply goes out, and the rest (transport and the web process);
// - the first paint of the main page against a bare WebKitGTK window (build/bench/window_bench),
//   both from exec, as the median of a few starts taken in turn, with the steps in between (the
//   host's traced start-up steps, the page's navigation milestones and its marks);
// - the frames the real window gives over a finished long result while a run's animations
//   play (the status dot, the result pane's sheen), against the same result held still: how
//   much each frame of a run costs the web process beyond the run's own changes; and the CPU
//   the web process spends meanwhile, in cores (under software GL the window keeps its frame
//   rate while its compositor spends cores on each frame of an animation).
// Run by hand with a display (or under a private Xvfb):
//   scripts/with-display.sh node bench/main-speed.mjs [--sizes 300,1000,10000] [--starts 5] [--limit 600]
//     [--only chromium,chromium-software,window,paint,frames]
// --limit is the most seconds one run may take; a slower run is reported as over the limit.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { ROOT, TESTHOST, fakeEngineEnv, launchBrowser, makeProfile, openWindow, startHost } from "../tests/e2e/harness.mjs";
import { webProcessesOf } from "../tests/desktop/app.mjs";

const { values } = parseArgs({
  options: {
    sizes: { type: "string", default: "300,1000,10000" },
    starts: { type: "string", default: "5" },
    limit: { type: "string", default: "600" },
    only: { type: "string", default: "chromium,chromium-software,window,paint,frames" },
  },
});
const sizes = values.sizes.split(",").map(Number);
const starts = Number(values.starts);
const limitMs = Number(values.limit) * 1000;
const only = new Set(values.only.split(","));
const WINDOW_BENCH = process.env.PARLOWEN_WINDOW_BENCH ?? join(ROOT, "build/bench/window_bench");
const script = (name) => readFileSync(join(import.meta.dirname, "page", name), "utf8");
// The Translate tab's scripts share a prelude (made-up text, waits); window_bench reads a
// script from a file, so each is written out whole once.
const tabScript = (name) => script("translate-tab-prelude.js") + script(name);
const STREAM = tabScript("stream-run.js");
const scriptDir = mkdtempSync(join(tmpdir(), "parlowen-bench-"));
process.on("exit", () => rmSync(scriptDir, { recursive: true, force: true }));
const FIRST_PAINT = script("first-paint.js");

const overLimit = (ms) => new Promise((resolve) => setTimeout(() => resolve({ overLimit: true }), ms).unref());

/** A fresh profile with the fake engine installed, so the page opens on the main interface. */
function engineProfile() {
  const profile = makeProfile();
  const env = {
    ...profile.env,
    ...fakeEngineEnv(profile.dir),
    XDG_DATA_DIRS: `${profile.env.XDG_DATA_DIRS}:/usr/local/share:/usr/share`,
    USERPROFILE: "",
  };
  return { env, remove: profile.remove };
}

/**
 * With `softwareCompositing` the page is told what the desktop shell tells it on a machine
 * without a GPU, which headless Chromium here is too: still animations, progress drawn a few
 * times a second.
 */
async function chromiumRun(sentences, { softwareCompositing = false } = {}) {
  const profile = engineProfile();
  const host = await startHost(profile.env);
  const browser = await launchBrowser();
  if (softwareCompositing) await browser.context.addInitScript("window.__PARLOWEN_SOFTWARE_COMPOSITING__ = true");
  try {
    const page = await openWindow(browser, host.url);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    const before = await metrics();
    const run = page.evaluate(`(async (argument) => { ${STREAM} })(${JSON.stringify(JSON.stringify({ sentences }))})`);
    const outcome = await Promise.race([run.then((line) => JSON.parse(line)), overLimit(limitMs)]);
    if (outcome.overLimit || outcome.error) return outcome;
    // The metrics span the run and the direct host calls after it; the latter are mostly idle.
    const after = await metrics();
    const per = (name) => ((after[name] - before[name]) * 1000) / sentences;
    return { ...outcome, renderer: { taskMs: per("TaskDuration"), scriptMs: per("ScriptDuration"), styleMs: per("RecalcStyleDuration"), layoutMs: per("LayoutDuration") } };
  } finally {
    await browser.close().catch(() => undefined);
    await host.stop();
    await profile.remove();
  }
}

/** CPU seconds used so far by the web processes of the profile at `home` (all their threads). */
function webProcessCpuSeconds(home) {
  let ticks = 0;
  for (const { pid } of webProcessesOf(home)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // the process ended meanwhile
    }
  }
  return ticks / CLOCK_TICKS_PER_SECOND;
}
const CLOCK_TICKS_PER_SECOND = 100;

/** CPU seconds a second between two epoch times, from the samples taken within them. */
function coresBetween(samples, from, to) {
  const inside = samples.filter(([at]) => at >= from && at <= to);
  if (inside.length < 2) return undefined;
  const [[firstAt, firstCpu], [lastAt, lastCpu]] = [inside[0], inside.at(-1)];
  return ((lastCpu - firstCpu) * 1000) / (lastAt - firstAt);
}

/**
 * Starts window_bench in its own process group; resolves its JSON line and when it was exec'd.
 * With `sampleCpu`, the web process's CPU is read every 100 ms as [epoch ms, seconds] pairs.
 */
function windowBench(mode, body, argument, timeoutMs, { sampleCpu = false } = {}) {
  const profile = engineProfile();
  const cpuSamples = [];
  const sampler = sampleCpu
    ? setInterval(() => cpuSamples.push([performance.timeOrigin + performance.now(), webProcessCpuSeconds(profile.env.HOME)]), 100)
    : undefined;
  return new Promise((resolve, reject) => {
    const execAt = performance.timeOrigin + performance.now();
    const child = spawn(WINDOW_BENCH, [mode, body, argument], {
      env: { ...process.env, ...profile.env, PARLOWEN_START_TRACE: "1" },
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    let out = "";
    let err = "";
    const end = (value) => {
      clearTimeout(timer);
      clearInterval(sampler);
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // already gone
      }
      profile.remove().then(() => resolve(value), reject);
    };
    const timer = setTimeout(() => end({ overLimit: true }), timeoutMs);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const line = out.split("\n")[0];
      if (out.includes("\n")) {
        try {
          const outcome = JSON.parse(line);
          end({ ...outcome, execAt, cpuSamples, hostSteps: hostSteps(err), hostSplit: hostCallSplit(err, outcome.engineCalls) });
        } catch {
          end({ error: line });
        }
      }
    });
    child.stderr.on("data", (chunk) => (err += chunk));
    child.on("exit", (code) => {
      if (!out.includes("\n")) end({ error: `window_bench ended with ${code}: ${err.slice(-400)}` });
    });
  });
}

/** The host's start-up steps it traced on stderr, each once: name to ms since the epoch. */
function hostSteps(stderr) {
  const steps = {};
  for (const match of stderr.matchAll(/^parlowen-start (\S+) ([\d.]+)$/gm)) {
    const name = `host ${match[1]}`;
    if (!(name in steps)) steps[name] = Number(match[2]);
  }
  return steps;
}

/**
 * The host's own share of each engine call, from its traced steps (one clock, its own): from
 * receiving the call to posting the reply (the command on its task thread), and from posting
 * to its GTK main loop handing the reply to the web view. Means over the run's own calls, the
 * first `runCalls` in order.
 */
function hostCallSplit(stderr, runCalls) {
  const times = (step) =>
    [...stderr.matchAll(new RegExp(`^parlowen-start ${step}:engine_translate ([\\d.]+)$`, "gm"))].map((m) => Number(m[1]));
  const received = times("invoke");
  const posted = times("reply-posted");
  const handed = times("reply-run");
  const count = Math.min(received.length, posted.length, handed.length, runCalls ?? 0);
  if (count === 0) return undefined;
  let work = 0;
  let wait = 0;
  for (let i = 0; i < count; i++) {
    work += posted[i] - received[i];
    wait += handed[i] - posted[i];
  }
  return { count, workMs: work / count, loopWaitMs: wait / count };
}

// Script files are read by window_bench itself.
const pageScript = (name) => join(import.meta.dirname, "page", name);
const tabScriptFile = (name) => {
  const path = join(scriptDir, name);
  writeFileSync(path, tabScript(name));
  return path;
};

async function windowRun(sentences) {
  return windowBench("main", tabScriptFile("stream-run.js"), JSON.stringify({ sentences }), limitMs);
}

async function firstPaint(mode) {
  const result = await windowBench(mode, pageScript("first-paint.js"), "", 60000);
  if (!("firstPaintEpochMs" in result)) return result;
  return {
    fromExecMs: result.firstPaintEpochMs - result.execAt,
    sincePageStartMs: result.sincePageStartMs,
    pageStartFromExecMs: result.pageStartEpochMs - result.execAt,
    steps: {
      ...result.steps,
      ...Object.fromEntries(Object.entries(result.hostSteps).map(([name, at]) => [name, at - result.pageStartEpochMs])),
    },
  };
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const fixed = (n, digits = 2) => (typeof n === "number" ? n.toFixed(digits) : String(n));

function printStreams(name, runs) {
  console.log(`\n${name}: per-sentence cost of a streamed run (instant engine), ms unless marked`);
  console.log(
    "sentences   wall ms  wall/sent  host/call  page/sent  ×300 | page: before 1st call  between calls/sent  after last" +
      " | stalls >50ms (longest)  frames/s (idle)" +
      (runs.some((r) => r.renderer) ? " | renderer busy/sent: script  style  layout" : ""),
  );
  const page = (r) => (r.hostMsPerCall === undefined ? r.perSentenceMs : r.perSentenceMs - (r.hostMsPerCall * r.engineCalls) / r.sentences);
  const first = runs.find((r) => r.sentences === sizes[0] && r.perSentenceMs);
  for (const r of runs) {
    if (r.overLimit || r.error) {
      console.log(`${String(r.sentences).padStart(9)}  ${r.overLimit ? `over the ${values.limit} s limit` : r.error}`);
      continue;
    }
    const tasks = r.longTasks ? `; long tasks >50ms ${r.longTasks.over50} (${r.longTasks.longestMs})` : "";
    const renderer = r.renderer
      ? ` | ${fixed(r.renderer.taskMs, 3)}: ${fixed(r.renderer.scriptMs, 3)}  ${fixed(r.renderer.styleMs, 3)}  ${fixed(r.renderer.layoutMs, 3)}`
      : "";
    console.log(
      [
        String(r.sentences).padStart(9),
        String(r.wallMs).padStart(9),
        fixed(r.perSentenceMs, 3).padStart(9),
        fixed(r.hostMsPerCall, 3).padStart(9),
        fixed(page(r), 3).padStart(9),
        (first ? fixed(page(r) / page(first)) : "-").padStart(5),
        `| ${String(r.beforeFirstCallMs).padStart(17)}  ${fixed(r.betweenCallsMsPerSentence, 3).padStart(18)}  ${String(r.afterLastAnswerMs).padStart(10)}`,
        `| ${`${r.stallsOver50} (${r.longestStallMs})`.padStart(22)}  ${`${fixed(r.framesPerSecond, 1)} (${r.idleFramesPerSecond})`.padStart(15)}`,
      ].join(" ") +
        renderer +
        tasks +
        (r.phase === "done" && r.slots === r.sentences ? "" : `  (phase ${r.phase}, ${r.slots} slots)`),
    );
  }
}

/** Where an engine call's time goes during a run, against the same call made on its own after it. */
function printCallSplit(runs) {
  console.log("engine call during the run, ms: whole (on its own after the run) = host command + host loop wait for the reply + the rest (transport, web process) | share of call time in calls over 10 ms");
  for (const r of runs) {
    if (r.callMs === undefined || !r.hostSplit) continue;
    const { workMs, loopWaitMs } = r.hostSplit;
    const rest = r.callMs - workMs - loopWaitMs;
    console.log(
      `${String(r.sentences).padStart(9)}  ${fixed(r.callMs)} (${fixed(r.hostMsPerCall)}) = ${fixed(workMs)} + ${fixed(loopWaitMs)} + ${fixed(rest)} | ${fixed(r.slowCallShare * 100, 0)}%`,
    );
  }
}

console.log(`test host ${TESTHOST}\nwindow bench ${WINDOW_BENCH}`);

if (only.has("chromium")) {
  const runs = [];
  for (const sentences of sizes) runs.push({ sentences, ...(await chromiumRun(sentences)) });
  printStreams("Chromium through the test shell", runs);
}

if (only.has("chromium-software")) {
  const runs = [];
  for (const sentences of sizes) runs.push({ sentences, ...(await chromiumRun(sentences, { softwareCompositing: true })) });
  printStreams("Chromium through the test shell, the page told it composites in software", runs);
}

if (only.has("window")) {
  const runs = [];
  for (const sentences of sizes) runs.push({ sentences, ...(await windowRun(sentences)) });
  printStreams("WebKitGTK main window", runs);
  printCallSplit(runs);
}

if (only.has("paint")) {
  const samples = { bare: [], main: [] };
  const failures = [];
  for (let i = 0; i < starts; i++) {
    for (const mode of ["bare", "main"]) {
      const result = await firstPaint(mode);
      if ("fromExecMs" in result) samples[mode].push(result);
      else failures.push(`${mode}: ${JSON.stringify(result)}`);
    }
  }
  console.log(`\nFirst paint from exec, median of ${starts} starts each, taken in turn`);
  for (const mode of ["bare", "main"]) {
    const list = samples[mode];
    if (!list.length) continue;
    console.log(
      `${mode === "bare" ? "bare WebKitGTK window" : "main window          "}  ${fixed(median(list.map((s) => s.fromExecMs)), 0).padStart(6)} ms` +
        `  (page start to paint ${fixed(median(list.map((s) => s.sincePageStartMs)), 0)} ms; all: ${list.map((s) => fixed(s.fromExecMs, 0)).join(" ")})`,
    );
  }
  // Where the time goes: each step's median in ms from exec, in the order they happen.
  for (const mode of ["bare", "main"]) {
    const list = samples[mode];
    if (!list.length) continue;
    const names = [...new Set(list.flatMap((s) => Object.keys(s.steps)))];
    const rows = [["page start", median(list.map((s) => s.pageStartFromExecMs))]];
    for (const name of names) {
      const values = list.filter((s) => name in s.steps).map((s) => s.pageStartFromExecMs + s.steps[name]);
      rows.push([name, median(values)]);
    }
    rows.push(["first paint", median(list.map((s) => s.fromExecMs))]);
    rows.sort((a, b) => a[1] - b[1]);
    console.log(`${mode} steps, ms from exec: ${rows.map(([name, ms]) => `${name} ${fixed(ms, 0)}`).join(", ")}`);
  }
  if (samples.bare.length && samples.main.length) {
    const ratio = median(samples.main.map((s) => s.fromExecMs)) / median(samples.bare.map((s) => s.fromExecMs));
    console.log(`main / bare: ${fixed(ratio)}× (goal: at most 1.20×)`);
  }
  for (const failure of failures) console.log(`failed start: ${failure}`);
}

if (only.has("frames")) {
  const looks = ["still", "status", "status+sheen"];
  console.log(`\nWebKitGTK main window: frames/s over a finished result of 1,000 sentences, ${looks.join(" / ")}, and each against still`);
  console.log("and the web process's CPU meanwhile, in cores");
  for (let i = 0; i < 2; i++) {
    const result = await windowBench("main", tabScriptFile("held-frames.js"), JSON.stringify({ sentences: 1000, looks, ms: 3000 }), limitMs, {
      sampleCpu: true,
    });
    if (result.error || result.overLimit) {
      console.log(`failed: ${JSON.stringify(result).slice(0, 300)}`);
      continue;
    }
    const cores = (look) => coresBetween(result.cpuSamples, ...result.held[look]);
    console.log(
      looks
        .map((look) => `${look} ${fixed(result[look], 1)}${look === "still" ? "" : ` (${fixed(result[look] / result.still)}×)`}, ${fixed(cores(look))} cores`)
        .join("  "),
    );
  }
}
