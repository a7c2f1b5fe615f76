// Body of an async function run in the main page: streams `argument` (JSON {sentences, looks,
// ms}) made-up sentences through the Translate tab, then holds each look over the finished
// result for `ms` and counts the frames the window gives meanwhile. A look is what a run keeps
// animating while its result grows: "still" (nothing), "status" (the status dot pulsing, as it
// does through a run) and "status+sheen" (with the result pane's working sheen too). Resolves
// to {look: frames per second, held: {look: [from, to]}} as JSON, with each hold's start and
// end in ms since the epoch, so the benchmark can tell what the processes spent meanwhile.
const { sentences, looks, ms } = JSON.parse(argument);
await fillTranslateTab(sentences);
const button = document.getElementById("translate");
const status = document.getElementById("run-status");
const pane = document.getElementById("result-pane");
button.click();
await until(() => !button.disabled && status.dataset.phase && status.dataset.phase !== "translating");
const endPhase = status.dataset.phase;

const framesPerSecond = () =>
  new Promise((resolve) => {
    let frames = 0;
    let from;
    const tick = (now) => {
      from ??= now;
      if (now - from >= ms) return resolve((frames * 1000) / (now - from));
      frames++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
const figures = { held: {} };
const epochNow = () => performance.timeOrigin + performance.now();
for (const look of looks) {
  status.dataset.phase = look === "still" ? endPhase : "translating";
  pane.classList.toggle("is-working", look.includes("sheen"));
  await afterPaint();
  const from = epochNow();
  figures[look] = Math.round((await framesPerSecond()) * 10) / 10;
  figures.held[look] = [from, epochNow()];
}
status.dataset.phase = endPhase;
pane.classList.remove("is-working");
return JSON.stringify(figures);
