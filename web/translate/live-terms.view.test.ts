// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SentenceResult } from "../pipeline/index";
import { createLiveTermEditor, type LiveTermEditorOptions } from "./live-terms.view";

const row = (index: number, text: string): SentenceResult => ({
  index,
  source: `s${index}`,
  text,
  engine: "apertium",
  fromCache: false,
  warnings: [],
});

let panel: HTMLElement;
beforeEach(() => {
  document.body.innerHTML = `<div id="result"></div><div id="live-terms" class="lt-panel"></div>`;
  panel = document.getElementById("live-terms")!;
});

function editor(options: Partial<LiveTermEditorOptions> = {}, finished = ["Die bank ist zu.", "Zur bank gehen."], total = 3) {
  const made = createLiveTermEditor([{ term: "river", translation: "Fluss" }], { panel, total, ...options });
  const spans = finished.map((text, i) => {
    made.observe(row(i, text));
    const span = made.renderDone(i, text);
    document.getElementById("result")!.append(span);
    return span;
  });
  return { made, spans };
}

const buttonNamed = (text: string) =>
  Array.from(panel.querySelectorAll("button")).find((b) => b.textContent === text) as HTMLButtonElement | undefined;
const note = () => panel.querySelector("p.cb-note")?.textContent ?? null;
const retro = () => panel.querySelector(".lt-retro .cb-note")?.textContent ?? null;

function type(term: string, translation: string) {
  const [t, tr] = Array.from(panel.querySelectorAll("input"));
  t.value = term;
  t.dispatchEvent(new Event("input"));
  tr.value = translation;
  tr.dispatchEvent(new Event("input"));
}

/** Resolves once the panel shows a note that passes the check. */
const noteShown = (check: (text: string) => boolean) =>
  vi.waitUntil(() => {
    const text = note();
    return text !== null && check(text);
  });

describe("live term editor panel", () => {
  it("opens for a clicked or keyed sentence, switches, and closes on the open one", () => {
    const { spans } = editor();
    expect(spans[0]).toMatchObject({ className: "lt-sentence", title: "Click to change a term in this sentence", tabIndex: 0 });
    expect(spans[0].getAttribute("role")).toBe("button");
    expect(panel.hidden).toBe(true);
    spans[0].click();
    expect(panel.hidden).toBe(false);
    expect(panel.querySelector(".lt-head")?.textContent).toBe("Change a term" + "Close");
    expect(panel.textContent).not.toContain("Die bank ist zu.");
    const enter = new KeyboardEvent("keydown", { key: "Enter", cancelable: true });
    spans[1].dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(true);
    expect(panel.hidden).toBe(false);
    spans[1].dispatchEvent(new KeyboardEvent("keydown", { key: " ", cancelable: true }));
    expect(panel.hidden).toBe(true);
    spans[0].click();
    buttonNamed("Close")!.click();
    expect(panel.hidden).toBe(true);
    expect(panel.childElementCount).toBe(0);
  });

  it("enables the form only with both sides and sets the term for the sentences to come", () => {
    const { made, spans } = editor({ rtl: () => true });
    spans[0].click();
    const [, translation] = Array.from(panel.querySelectorAll("input"));
    expect(translation.dir).toBe("rtl");
    expect(buttonNamed("From here on")!.disabled).toBe(true);
    expect(buttonNamed("Everywhere")).toBeUndefined();
    type("bank", "   ");
    expect(buttonNamed("From here on")!.disabled).toBe(true);
    type("bank", "Ufer");
    buttonNamed("From here on")!.click();
    expect(note()).toBe(
      "«Ufer» will be used for the sentences still to come (about 1). The ones already translated keep their wording.",
    );
    expect(retro()).toBe("2 sentences already translated still say «bank».");
    expect(Array.from(panel.querySelectorAll("input")).map((i) => i.value)).toEqual(["", ""]);
    expect(made.liveGlossary()[0]).toEqual({ term: "bank", translation: "Ufer" });
    // Without a re-run handler there is no re-translate button.
    expect(Array.from(panel.querySelectorAll(".lt-retro button")).map((b) => b.textContent)).toEqual([
      "Fix the ones above",
      "Leave them",
    ]);
  });

  it("swaps the word in the finished sentences and tells the caller how many", () => {
    const onRetro = vi.fn();
    const { made, spans } = editor({ onRetro });
    spans[1].click();
    type("bank", "Ufer");
    buttonNamed("From here on")!.click();
    buttonNamed("Fix the ones above")!.click();
    expect(onRetro).toHaveBeenCalledWith(2);
    expect(made.rows.map((r) => r?.text)).toEqual(["Die Ufer ist zu.", "Zur Ufer gehen.", undefined]);
    expect(made.rows[0]?.engine).toBe("your correction");
    expect(note()).toBe("Swapped the word in 2 sentences above. This was a word swap, not a re-translation — check it reads naturally.");
    expect(retro()).toBeNull();
  });

  it("keeps the live term when the glossary cannot be saved", async () => {
    const onSaveEverywhere = vi.fn(async () => {
      throw new Error("quota");
    });
    const { made, spans } = editor({ onSaveEverywhere }, ["Die bank.", "Ein Haus.", "Noch eins."]);
    spans[2].click();
    type(" bank ", " Ufer ");
    buttonNamed("Everywhere")!.click();
    await noteShown((t) => t.startsWith("Could not save"));
    expect(onSaveEverywhere).toHaveBeenCalledWith("bank", "Ufer");
    expect(note()).toBe("Could not save «Ufer» to the glossary on this device. It still applies to the rest of this text.");
    expect(retro()).toBe("1 sentence already translated still say «bank».");
    expect(made.liveGlossary()[0]).toEqual({ term: "bank", translation: "Ufer" });
  });

  it("says a saved term is in the glossary", async () => {
    const { spans } = editor({ onSaveEverywhere: () => Promise.resolve() }, ["Ein Haus."]);
    spans[0].click();
    type("bank", "Ufer");
    buttonNamed("Everywhere")!.click();
    await noteShown((t) => t.includes("saved"));
    expect(note()).toBe(
      "«Ufer» is saved to your glossary: every future translation of this pair uses it, and so does the rest of this text.",
    );
    expect(retro()).toBeNull();
  });

  it("brings the retro back when the re-translation cannot start", async () => {
    let fail = true;
    const onRetranslateAll = vi.fn(() => {
      if (fail) throw new Error("busy");
    });
    const { spans } = editor({ onRetranslateAll });
    spans[0].click();
    type("bank", "Ufer");
    buttonNamed("From here on")!.click();
    buttonNamed("Re-translate the text")!.click();
    await noteShown((t) => t.startsWith("Could not start"));
    expect(onRetranslateAll).toHaveBeenCalledWith("bank", "Ufer");
    expect(retro()).toBe("2 sentences already translated still say «bank».");
    fail = false;
    buttonNamed("Re-translate the text")!.click();
    expect(note()).toBe("Translating the text again with «Ufer»…");
    expect(retro()).toBeNull();
    buttonNamed("Close")!.click();
  });

  it("leaves the finished sentences when asked, and sets the rest of the text once all are done", () => {
    const { spans } = editor({}, ["Die bank.", "Zur bank.", "Die bank."], 3);
    spans[0].click();
    type("bank", "Ufer");
    buttonNamed("From here on")!.click();
    expect(note()).toBe("«Ufer» is set for the rest of this text.");
    buttonNamed("Leave them")!.click();
    expect(retro()).toBeNull();
    expect(note()).toBe("«Ufer» is set for the rest of this text.");
  });

  it("writes a term with markup into the panel as text", () => {
    const { spans } = editor({}, ["<b>x</b> here"]);
    expect(spans[0].querySelector("b")).toBeNull();
    spans[0].click();
    type("<b>x</b>", "<img src=x>");
    buttonNamed("From here on")!.click();
    expect(panel.querySelector("img, b")).toBeNull();
    expect(retro()).toContain("«<b>x</b>»");
  });
});
