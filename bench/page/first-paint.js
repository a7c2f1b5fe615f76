// Body of an async function run in a page: resolves to the wall-clock time (ms since the
// epoch) of the page's "parlowen:first-paint" mark, as JSON, with the steps before it: the
// navigation's own milestones and the page's other "parlowen:" marks, in ms since page start.
const NAME = "parlowen:first-paint";
const entry = await new Promise((resolve) => {
  const found = performance.getEntriesByName(NAME)[0];
  if (found) return resolve(found);
  new PerformanceObserver((list, observer) => {
    const mark = list.getEntriesByName(NAME)[0];
    if (mark) {
      observer.disconnect();
      resolve(mark);
    }
  }).observe({ type: "mark", buffered: true });
});
const steps = {};
const navigation = performance.getEntriesByType("navigation")[0];
if (navigation) {
  for (const key of ["responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"]) {
    if (navigation[key] > 0) steps[key] = navigation[key];
  }
}
for (const mark of performance.getEntriesByType("mark")) {
  if (mark.name.startsWith("parlowen:") && mark.name !== NAME) steps[mark.name.slice(9)] = mark.startTime;
}
for (const resource of performance.getEntriesByType("resource")) {
  const name = resource.name.split("/").pop();
  if (/\.(js|css)$/.test(name)) steps[`loaded ${name}`] = resource.responseEnd;
}
return JSON.stringify({
  firstPaintEpochMs: performance.timeOrigin + entry.startTime,
  pageStartEpochMs: performance.timeOrigin,
  sincePageStartMs: entry.startTime,
  steps,
});
