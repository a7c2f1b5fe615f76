// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SentenceStage } from "../pipeline/status";
import { SLOTS_PER_BLOCK, SLOTS_PER_PART, VIEW_REACH, renderStream, streamDrawn, type StreamOptions } from "./stream.view";


let box: HTMLElement;
beforeEach(() => {
  document.body.innerHTML = `<div id="box">Translation appears here</div>`;
  box = document.getElementById("box")!;
});

const slots = () => Array.from(box.querySelectorAll<HTMLElement>(".cb-slot"));

describe("renderStream", () => {
  it("draws skeletons sized by source length, held between 18% and 100%, 60% without a source", () => {
    renderStream(box, { stages: ["queued", "queued", "queued"], texts: [], sources: ["Hello", "x".repeat(100)] });
    expect(box.childNodes[0].nodeName).toBe("SPAN");
    const widths = slots().map((s) => s.querySelector<HTMLElement>(".cb-skeleton")!.style.getPropertyValue("--cb-slot-w"));
    expect(widths).toEqual(["18%", "100%", "60%"]);
    expect(box.textContent).toBe("  ");
    expect(box.classList.contains("cb-stream")).toBe(true);
  });

  it("shows a caret only while drafting and hands finished sentences to renderDone", () => {
    renderStream(box, {
      stages: ["drafting", "checking", "done", "done"],
      texts: ["Draft", "Check", "Final", ""],
      sources: ["a", "b", "c", "d"],
      dir: "rtl",
      renderDone: (i, text) => {
        const b = document.createElement("b");
        b.textContent = `${i}:${text}`;
        return b;
      },
    });
    const [drafting, checking, done, empty] = slots();
    expect(drafting.querySelector(".cb-caret")?.getAttribute("aria-hidden")).toBe("true");
    expect(checking.querySelector(".cb-caret")).toBeNull();
    expect(done.innerHTML).toBe("<b>2:Final</b>");
    expect(empty.querySelector(".cb-skeleton")).not.toBeNull();
    expect(box.getAttribute("dir")).toBe("rtl");
    expect(slots().map((s) => [s.dataset.stage, s.dataset.index])).toEqual([
      ["drafting", "0"],
      ["checking", "1"],
      ["done", "2"],
      ["done", "3"],
    ]);
  });

  it("updates in place, removes loose text and extra slots, and keeps per-slot separators", () => {
    renderStream(box, { stages: ["queued", "queued", "queued"], texts: [], sources: [] });
    const first = slots()[0];
    box.append(document.createTextNode("typed by the user"));
    renderStream(box, {
      stages: ["done", "done"],
      texts: ["One.", "Two."],
      sources: [],
      separator: (i) => (i === 0 ? "\n\n" : " "),
    });
    expect(slots()[0]).toBe(first);
    expect(box.textContent).toBe("One.\n\nTwo.");
  });

  // Lists that record which indexes the renderer reads.
  function watched<T>(list: T[]) {
    const read = new Set<number>();
    const proxy = new Proxy(list, {
      get(target, key, receiver) {
        if (typeof key === "string" && /^\d+$/.test(key)) read.add(Number(key));
        return Reflect.get(target, key, receiver);
      },
    });
    return { proxy, read };
  }

  it("draws only the named slots, reading nothing of the others", () => {
    const sources = Array.from({ length: 200 }, (_, i) => `Source sentence ${i}.`);
    const stages: SentenceStage[] = sources.map(() => "queued");
    const texts: (string | undefined)[] = [];
    renderStream(box, { stages, texts, sources });
    const before = slots();
    const skeleton = before[7].firstChild;

    stages[3] = "done";
    texts[3] = "Drei.";
    stages[4] = "drafting";
    texts[4] = "Vi";
    const seen = { stages: watched(stages), texts: watched(texts), sources: watched(sources) };
    renderStream(box, { stages: seen.stages.proxy, texts: seen.texts.proxy, sources: seen.sources.proxy }, [3, 4]);

    for (const { read } of Object.values(seen)) expect([...read].filter((i) => i !== 3 && i !== 4)).toEqual([]);
    expect(slots()).toEqual(before);
    expect(before[7].firstChild).toBe(skeleton);
    expect([before[3].textContent, before[3].dataset.stage]).toEqual(["Drei.", "done"]);
    expect(before[4].querySelector(".cb-caret")).not.toBeNull();
  });

  it.each([
    ["the number of slots changed", (stages: SentenceStage[]) => stages.push("queued"), 4],
    ["the box was written over", () => (box.textContent = "Translation appears here"), 3],
    ["the box left stream mode", () => box.classList.remove("cb-stream"), 3],
  ])("draws every slot again when %s", (_, change, count) => {
    const stages: SentenceStage[] = ["queued", "queued", "queued"];
    renderStream(box, { stages, texts: [], sources: ["a", "b", "c"] });
    change(stages);
    stages[0] = "done";
    renderStream(box, { stages, texts: ["Eins."], sources: ["a", "b", "c"] }, [0]);
    expect(slots().map((s) => s.dataset.stage)).toEqual(["done", ...Array(count - 1).fill("queued")]);
    expect(box.textContent).toBe(`Eins.${" ".repeat(count - 1)}`);
    expect(box.classList.contains("cb-stream")).toBe(true);
  });

  // Slot counts per block, for a stream of `count` slots whose paragraphs end after `ends`.
  const blockSizes = () => Array.from(box.children).map((b) => [b.className, b.querySelectorAll(".cb-slot").length]);
  it.each([
    ["a short stream is one block", 3, [], [3]],
    ["a long paragraph is cut into blocks of 50", 120, [], [50, 50, 20]],
    ["a block ends with its paragraph", 8, [2, 5], [3, 3, 2]],
    ["a paragraph end restarts the count", 60, [9], [10, 50]],
  ])("lays the slots out in blocks: %s", (_, count, ends, sizes) => {
    const stages: SentenceStage[] = Array(count).fill("done");
    const texts = Array.from({ length: count }, (_, i) => `S${i}.`);
    renderStream(box, { stages, texts, sources: [], blockEnds: new Set(ends), separator: (i) => (ends.includes(i) ? "\n\n" : " ") });
    expect(blockSizes()).toEqual(sizes.map((n) => ["cb-block", n]));
    expect(box.textContent).toBe(texts.map((t, i) => (i < count - 1 ? t + (ends.includes(i) ? "\n\n" : " ") : t)).join(""));
    expect(slots().map((s) => s.dataset.index)).toEqual(texts.map((_, i) => String(i)));
  });

  it("moves its slots into new blocks when the paragraphs change, keeping every slot element", () => {
    const stages: SentenceStage[] = Array(6).fill("queued");
    renderStream(box, { stages, texts: [], sources: [], blockEnds: new Set([1]) });
    const before = slots();
    renderStream(box, { stages, texts: [], sources: [], blockEnds: new Set([3]), separator: (i) => (i === 3 ? "\n\n" : " ") });
    expect(slots()).toEqual(before);
    expect(blockSizes()).toEqual([["cb-block", 4], ["cb-block", 2]]);
    expect(box.textContent).toBe("   \n\n ");
    stages[5] = "done";
    renderStream(box, { stages, texts: [, , , , , "Ende."], sources: [] }, [5]);
    expect(before[5].textContent).toBe("Ende.");
  });

  it("writes engine text as text, never as markup", () => {
    const evil = `<img src=x onerror=alert(1)>`;
    renderStream(box, { stages: ["done", "drafting"], texts: [evil, evil], sources: ["a", "b"] });
    expect(box.querySelector("img")).toBeNull();
    expect(slots()[0].textContent).toBe(evil);
  });
});

describe("renderStream spread over turns", () => {
  // Turns the test gives one at a time.
  let turns: (() => void)[];
  const spread = { later: (work: () => void) => void turns.push(work) };
  const turn = () => turns.shift()?.();
  const allTurns = () => {
    while (turns.length) turn();
  };
  beforeEach(() => {
    turns = [];
  });

  // A stream of `count` slots: the first `done` finished, paragraphs ending every 37 slots from
  // slot `shift`, each paragraph end followed by a paragraph break.
  function stream(count: number, done: number, shift = 0, word = "Satz"): StreamOptions {
    const ends = new Set(Array.from({ length: count }, (_, i) => i).filter((i) => (i + shift) % 37 === 36));
    return {
      stages: Array.from({ length: count }, (_, i) => (i < done ? "done" : i === done ? "drafting" : "queued")),
      texts: Array.from({ length: count }, (_, i) => (i <= done ? `${word} ${i}.` : undefined)),
      sources: Array.from({ length: count }, (_, i) => "x".repeat(10 + (i % 30))),
      blockEnds: ends,
      separator: (i) => (ends.has(i) ? "\n\n" : " "),
    };
  }
  // What a one-shot drawing of `options` over `before` leaves.
  function oneShot(options: StreamOptions, before: (box: HTMLElement) => void = () => undefined): string {
    const other = document.createElement("div");
    before(other);
    renderStream(other, options);
    return other.innerHTML;
  }
  const builtSlots = () => box.querySelectorAll(".cb-slot").length;

  const counts = [1, SLOTS_PER_PART - 1, SLOTS_PER_PART, SLOTS_PER_PART + 1, 3 * SLOTS_PER_PART + 7];
  it.each(counts)("leaves the same %i slots, separators and blocks as a drawing at once", async (count) => {
    const options = stream(count, Math.floor(count / 3));
    let drawn = false;
    renderStream(box, options, undefined, spread);
    void streamDrawn(box).then(() => (drawn = true));
    // the placeholder goes at once, and the first part holds whole blocks from the top
    expect(box.firstChild?.nodeName).toBe("SPAN");
    expect(box.textContent).not.toContain("Translation appears here");
    const first = slots().map((slot) => slot.dataset.index);
    expect(first).toEqual(first.map((_, i) => String(i)));
    expect(first.length).toBeGreaterThanOrEqual(Math.min(count, SLOTS_PER_PART));
    expect(first.length).toBeLessThan(SLOTS_PER_PART + SLOTS_PER_BLOCK);
    await Promise.resolve();
    expect(drawn).toBe(first.length === count);
    allTurns();
    await Promise.resolve();
    expect(drawn).toBe(true);
    expect(box.innerHTML).toBe(oneShot(options, (other) => (other.textContent = "Translation appears here")));
  });

  const placeholder = (other: HTMLElement) => (other.textContent = "Translation appears here");
  const COUNT = 3 * SLOTS_PER_PART + 7;

  it("draws a slot changed mid-spread now if its block is built, else when its block is", () => {
    const options = stream(COUNT, 0);
    renderStream(box, options, undefined, spread);
    const built = slots().length;
    const next = { ...options, stages: [...options.stages], texts: [...options.texts] };
    for (const [i, text] of [[1, "Eins."], [COUNT - 1, "Ende."]] as const) {
      next.stages[i] = "done";
      next.texts[i] = text;
    }
    renderStream(box, next, [1, COUNT - 1], spread);
    expect([slots()[1].dataset.stage, slots()[1].textContent]).toEqual(["done", "Eins."]);
    expect(slots().length).toBe(built);
    allTurns();
    expect(slots()[COUNT - 1].textContent).toBe("Ende.");
    expect(box.innerHTML).toBe(oneShot(next, placeholder));
  });

  it.each([
    ["the same number of slots", COUNT],
    ["fewer slots", SLOTS_PER_PART + 20],
    ["more slots", COUNT + 90],
    ["a few slots", 5],
  ])("ends with the newer of two whole drawings begun one after the other: %s", (_, count) => {
    renderStream(box, stream(COUNT, 10), undefined, spread);
    turn();
    const final = stream(count, count, 5, "Fertig");
    renderStream(box, final, undefined, spread);
    allTurns();
    expect(box.innerHTML).toBe(oneShot(final, placeholder));
  });

  it("redraws a finished long stream whose paragraphs and texts changed as a drawing at once would", () => {
    renderStream(box, stream(COUNT, COUNT), undefined, spread);
    allTurns();
    const final = stream(COUNT, COUNT, 11, "Fertig");
    renderStream(box, final, undefined, spread);
    // the earlier drawing's slots stay in view, in order, until their blocks are built
    expect(slots().map((s) => s.dataset.index)).toEqual(Array.from({ length: COUNT }, (_, i) => String(i)));
    allTurns();
    expect(box.innerHTML).toBe(oneShot(final, placeholder));
  });

  it("starts again from what the box holds when it is written over mid-spread", () => {
    const options = stream(COUNT, 4);
    renderStream(box, options, undefined, spread);
    box.textContent = "typed over";
    allTurns();
    expect(box.innerHTML).toBe(oneShot(options, placeholder));
  });

  it("stops when the box leaves stream mode mid-spread, and lets those waiting for it go", async () => {
    renderStream(box, stream(COUNT, 0), undefined, spread);
    const drawn = streamDrawn(box);
    box.classList.remove("cb-stream");
    box.textContent = "Ein anderer Text";
    allTurns();
    await drawn;
    expect(box.textContent).toBe("Ein anderer Text");
  });
});

describe("renderStream spread over turns, scrolled", () => {
  const hitTest = document.elementFromPoint;
  afterEach(() => {
    document.elementFromPoint = hitTest;
  });

  it("asks nothing of the layout for the first drawing of a long stream, which has no slots in view", () => {
    const where = vi.fn(() => ({ top: 0, bottom: 300, left: 0, right: 300, width: 300, height: 300 }) as DOMRect);
    box.getBoundingClientRect = where;
    document.elementFromPoint = vi.fn(() => box);
    box.textContent = "Translation appears here";
    const count = 3 * SLOTS_PER_PART + 7;
    renderStream(box, { stages: Array(count).fill("queued"), texts: [], sources: [] }, undefined, { later: () => {} });
    expect(slots().length).toBeGreaterThan(0);
    expect(where).not.toHaveBeenCalled();
    expect(document.elementFromPoint).not.toHaveBeenCalled();
  });

  const scrollTo = (top: number) => {
    Object.defineProperty(box, "scrollTop", { value: top, configurable: true });
    box.dispatchEvent(new Event("scroll"));
  };

  it.each([
    ["scrolled down to them", [500], true],
    ["scrolled down and back to its top", [500, 0], false],
    ["never scrolled", [], false],
  ])("draws the slots in view of a redrawn long stream first when %s", (_, scrolls, viewedFirst) => {
    const turns: (() => void)[] = [];
    const spread = { later: (work: () => void) => void turns.push(work) };
    const count = 3 * SLOTS_PER_PART + 2 * VIEW_REACH + 7;
    const stages: SentenceStage[] = Array(count).fill("done");
    const streamed = Array.from({ length: count }, (_, i) => `Satz ${i}`);
    renderStream(box, { stages, texts: streamed, sources: [] });
    for (const top of scrolls) scrollTo(top);
    const viewed = count - 10;
    box.getBoundingClientRect = () => ({ top: 0, bottom: 300, left: 0, right: 300, width: 300, height: 300 }) as DOMRect;
    document.elementFromPoint = vi.fn(() => slots()[viewed]);
    const final = streamed.map((t) => `${t}.`);
    renderStream(box, { stages, texts: final, sources: [] }, undefined, spread);
    const shown = () => slots().map((s) => s.textContent);
    // at its top the first blocks are what shows: nothing is laid out to find the slot in view
    expect(vi.mocked(document.elementFromPoint).mock.calls.length > 0).toBe(viewedFirst);
    expect(shown()[viewed]).toBe(viewedFirst ? final[viewed] : streamed[viewed]);
    expect(shown()[SLOTS_PER_PART + SLOTS_PER_BLOCK]).toBe(streamed[SLOTS_PER_PART + SLOTS_PER_BLOCK]);
    while (turns.length) turns.shift()!();
    expect(shown()).toEqual(final);
  });
});
