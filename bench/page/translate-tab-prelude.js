// Prepended to each page script that runs the Translate tab: made-up sentences, a wait on the
// page's DOM, a wait for the next painted frame, and the tab filled for a run.
const words = ["river", "window", "garden", "letter", "morning", "station", "market", "teacher", "question", "harbour"];
const sentence = (i) =>
  `Sentence ${i + 1} is about the ${words[i % words.length]} and the ${words[(i * 7 + 3) % words.length]} near it.`;
const madeUpText = (count) => Array.from({ length: count }, (_, i) => sentence(i) + ((i + 1) % 40 === 0 ? "\n\n" : " ")).join("");

const until = (test) =>
  new Promise((resolve) => {
    if (test()) return resolve();
    const observer = new MutationObserver(() => {
      if (test()) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(document.documentElement, { subtree: true, attributes: true, childList: true, characterData: true });
  });
const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

/** Waits for the interface, then sets English to German and pastes `count` made-up sentences. */
async function fillTranslateTab(count) {
  await until(() => document.querySelector("#main-ui.visible"));
  for (const [id, value] of [["from", "eng_Latn"], ["to", "deu_Latn"]]) {
    const select = document.getElementById(id);
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }
  const input = document.getElementById("input");
  input.value = madeUpText(count);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}
