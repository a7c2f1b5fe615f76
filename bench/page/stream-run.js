// Body of an async function run in the main page: streams `argument` (JSON {sentences}) made-up
// sentences through the Translate tab from a click on Translate to the final draw, and
// resolves to the run's figures as JSON.
// The run's wall time holds the host's own round trips, one per sentence and strictly one
// after another; the page's cost is what remains. So after the run the same number of engine
// calls (up to `hostCalls`, 300 when absent) goes straight through the bridge with nothing
// else to do, and their mean is the host's share of a sentence. The engine calls of the run
// itself are watched at the transport (the GTK message handler, or fetch in the test shell),
// which shows when the first went out, how long the page worked between an answer and the
// next call, and how long a call took during the run (and what share of that time went to
// calls over 10 ms). Main-thread stalls are read from a timer that should fire every 10 ms: a frame
// counter would measure the web view's frame rate, which under Xvfb is a few frames a second
// even while the page is idle. Where the web view counts long tasks itself, both are given: in
// Chromium the timer can also wait behind thousands of short tasks that its collector queues
// after a major collection, one for each finished fetch of the test shell's bridge.
const { sentences, hostCalls = 300 } = JSON.parse(argument);
await fillTranslateTab(sentences);
await afterPaint();

// Frames the web view gives while the page is idle, as the reference for the frames of the run.
const idleFrames = await new Promise((resolve) => {
  let count = 0;
  const from = performance.now();
  const tick = (now) => {
    if (now - from >= 1000) return resolve(count);
    count++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
});

const calls = { count: 0, firstAt: undefined, lastAnswerAt: undefined, betweenMs: 0, ms: 0, slowMs: 0 };
const SLOW_CALL_MS = 10;
const watchCall = (send) => {
  const sentAt = performance.now();
  calls.count++;
  calls.firstAt ??= sentAt;
  if (calls.lastAnswerAt !== undefined) calls.betweenMs += sentAt - calls.lastAnswerAt;
  return Promise.resolve(send()).then((reply) => {
    calls.lastAnswerAt = performance.now();
    const ms = calls.lastAnswerAt - sentAt;
    calls.ms += ms;
    if (ms > SLOW_CALL_MS) calls.slowMs += ms;
    return reply;
  });
};
const isEngineCall = (body) => typeof body === "string" && body.includes('"cmd":"engine_translate"');
let unwatchCalls = () => {};
const handler = window.webkit?.messageHandlers?.parlowen;
if (handler) {
  const post = handler.postMessage;
  handler.postMessage = (message) =>
    isEngineCall(message) ? watchCall(() => post.call(handler, message)) : post.call(handler, message);
  unwatchCalls = () => {
    handler.postMessage = post;
  };
} else {
  const nativeFetch = window.fetch;
  window.fetch = (url, init) =>
    String(url).includes("/__ipc/invoke") && isEngineCall(init?.body)
      ? watchCall(() => nativeFetch.call(window, url, init))
      : nativeFetch.call(window, url, init);
  unwatchCalls = () => {
    window.fetch = nativeFetch;
  };
}

// The web view's own count of tasks over 50 ms, where it offers one (Chromium, not WebKitGTK).
const longTasks = [];
const longTasksOffered = globalThis.PerformanceObserver?.supportedEntryTypes?.includes("longtask") ?? false;
try {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longTasks.push(entry.duration);
  }).observe({ type: "longtask" });
} catch {
  // not offered by this web view
}
const TICK_MS = 10;
const stalls = [];
let ticking = true;
let tickDue = performance.now() + TICK_MS;
const tick = () => {
  const now = performance.now();
  stalls.push(now - tickDue);
  tickDue = now + TICK_MS;
  if (ticking) setTimeout(tick, TICK_MS);
};
setTimeout(tick, TICK_MS);
let frames = 0;
const frame = () => {
  frames++;
  if (ticking) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);

const button = document.getElementById("translate");
const status = document.getElementById("run-status");
const started = performance.now();
button.click();
await until(() => !button.disabled && status.dataset.phase && status.dataset.phase !== "translating");
await afterPaint();
const wallMs = performance.now() - started;
const endedAt = performance.now();
ticking = false;
unwatchCalls();

let hostMsPerCall;
const direct = Math.min(sentences, hostCalls);
if (direct > 0) {
  const from = performance.now();
  for (let i = 0; i < direct; i++) {
    await window.__PARLOWEN_IPC__.invoke("engine_translate", { text: sentence(i), target: "deu_Latn", source: "eng_Latn" });
  }
  hostMsPerCall = (performance.now() - from) / direct;
}

const over = (list, ms) => list.filter((t) => t > ms).length;
const round = (ms) => (ms === undefined ? undefined : Math.round(ms));
return JSON.stringify({
  sentences,
  phase: status.dataset.phase,
  slots: document.querySelectorAll("#result .cb-slot").length,
  wallMs: Math.round(wallMs),
  perSentenceMs: wallMs / sentences,
  hostMsPerCall,
  engineCalls: calls.count,
  beforeFirstCallMs: round(calls.firstAt === undefined ? undefined : calls.firstAt - started),
  betweenCallsMsPerSentence: calls.betweenMs / sentences,
  callMs: calls.count ? calls.ms / calls.count : undefined,
  slowCallShare: calls.ms ? calls.slowMs / calls.ms : undefined,
  afterLastAnswerMs: round(calls.lastAnswerAt === undefined ? undefined : endedAt - calls.lastAnswerAt),
  idleFramesPerSecond: idleFrames,
  framesPerSecond: (frames * 1000) / wallMs,
  longestStallMs: Math.round(Math.max(0, ...stalls)),
  stallsOver50: over(stalls, 50),
  longTasks: longTasksOffered ? { count: longTasks.length, longestMs: Math.round(Math.max(0, ...longTasks)), over50: over(longTasks, 50) } : null,
});
