// Speed of the History tab's search in headless Chromium through the test shell: the time
// from a keystroke in the search field to the frame that shows the filtered list, over
// 1,000 stored entries of about 50 KB each, beside the same keystrokes over 1,000 entries of
// about 100 bytes from the same run (the cost that is not the entries' size).
// Run by hand:
//   node bench/history-search.mjs [--entries 1000] [--kb 50]
import { parseArgs } from "node:util";
import { fakeEngineEnv, launchBrowser, makeProfile, startHost } from "../tests/e2e/harness.mjs";

const { values } = parseArgs({
  options: {
    entries: { type: "string", default: "1000" },
    kb: { type: "string", default: "50" },
  },
});
const entries = Number(values.entries);

// Typed one key at a time, then taken back: from a query every entry matches to one only a
// few do, and back.
const TYPED = "harbour";
const QUERIES = [...Array.from(TYPED, (_, i) => TYPED.slice(0, i + 1)), ...Array.from(TYPED, (_, i) => TYPED.slice(0, TYPED.length - 1 - i))];

/** Stores `count` entries of about `bytes` each (half source, half result) in the page's history. */
function fillHistory(page, count, bytes) {
  return page.evaluate(
    async ([count, bytes]) => {
      const words = ["the", "harbour", "harp", "hare", "light", "window", "morning", "river", "stone", "paper", "garden", "letter"];
      let seed = 7;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
      const text = (size, rare) => {
        const parts = [];
        let length = 0;
        while (length < size) {
          let word = words[next() % words.length];
          // Only some entries hold the whole word typed last.
          if (word === "harbour" && !rare) word = "harp";
          parts.push(word);
          length += word.length + 1;
        }
        return parts.join(" ");
      };
      const open = indexedDB.open("parlowen-history-v1", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("history", { keyPath: "id" }).createIndex("ts", "ts");
      const db = await new Promise((resolve, reject) => {
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const store = db.transaction("history", "readwrite");
      store.objectStore("history").clear();
      for (let i = 0; i < count; i++) {
        const rare = i % 10 === 0;
        store.objectStore("history").put({
          id: `h${i}`,
          ts: 1_700_000_000_000 + i,
          pinned: i % 50 === 0,
          source: "eng_Latn",
          target: "deu_Latn",
          sourceText: text(bytes / 2, rare),
          resultText: text(bytes / 2, false),
        });
      }
      await new Promise((resolve, reject) => {
        store.oncomplete = resolve;
        store.onerror = () => reject(store.error);
      });
      db.close();
    },
    [count, bytes],
  );
}

/** Each query typed into the search field: ms from the input to the frame after the redraw. */
function typeQueries(page) {
  return page.evaluate(async (queries) => {
    const search = document.getElementById("hist-search");
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    const times = [];
    for (const query of queries) {
      await frame();
      const start = performance.now();
      search.value = query;
      search.dispatchEvent(new Event("input", { bubbles: true }));
      await frame();
      times.push(performance.now() - start);
    }
    search.value = "";
    search.dispatchEvent(new Event("input", { bubbles: true }));
    return times;
  }, QUERIES);
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function measure(bytes) {
  const profile = makeProfile();
  const host = await startHost({ ...profile.env, ...fakeEngineEnv(profile.dir) });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 980, height: 680 });
    await page.goto(host.url);
    await page.waitForSelector("#main-ui.visible");
    await fillHistory(page, entries, bytes);
    await page.click("#tab-history");
    await page.waitForFunction(() => document.querySelectorAll("#hist-list .hist-row").length > 0);
    await typeQueries(page); // warm-up
    return await typeQueries(page);
  } finally {
    await browser.close();
    await host.stop();
    await profile.remove();
  }
}

const large = await measure(Number(values.kb) * 1000);
const small = await measure(100);
console.log(`History search, ${entries} entries, keystroke to painted frame (ms):`);
console.log(`query      ${QUERIES.map((q) => (q || "∅").padStart(8)).join("")}`);
console.log(`${values.kb} KB      ${large.map((t) => t.toFixed(1).padStart(8)).join("")}`);
console.log(`100 B      ${small.map((t) => t.toFixed(1).padStart(8)).join("")}`);
console.log(`median: ${median(large).toFixed(1)} ms over ${values.kb} KB entries, ${median(small).toFixed(1)} ms over 100 B entries`);
console.log(`worst:  ${Math.max(...large).toFixed(1)} ms, ${Math.max(...small).toFixed(1)} ms`);
console.log(`ratio (median, ${values.kb} KB / 100 B): ${(median(large) / median(small)).toFixed(2)}`);
