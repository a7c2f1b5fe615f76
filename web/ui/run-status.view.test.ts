// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { RunSnapshot } from "./progress";
import { renderRunStatus } from "./run-status.view";
import { snap } from "./snapshot.fixture";

let box: HTMLElement;
beforeEach(() => {
  document.body.innerHTML = `<div id="box">Translation appears here</div>`;
  box = document.getElementById("box")!;
});

describe("renderRunStatus", () => {
  it("hides and empties itself when idle", () => {
    renderRunStatus(box, snap({ phase: "idle" }));
    expect(box.hidden).toBe(true);
    expect(box.childNodes.length).toBe(0);
  });

  it.each([
    [48, 48, false],
    [49, 0, true],
  ])("with %i sentences shows %i segments (continuous bar: %s)", (total, segments, bar) => {
    const stages: RunSnapshot["stages"] = Array.from({ length: total }, (_, i) => (i < 3 ? "done" : "queued"));
    renderRunStatus(box, snap({ total, stages, fraction: 0.25, activeIndex: 3, done: 3 }));
    const strip = box.querySelector(".cb-run__segs")!;
    expect(strip.querySelectorAll(".cb-run__seg").length).toBe(segments);
    expect(strip.classList.contains("cb-run__segs--bar")).toBe(bar);
    expect(box.style.getPropertyValue("--cb-run-fraction")).toBe("0.25");
    expect(box.dataset.phase).toBe("translating");
  });

  it("keeps one head row, adds and removes the detail, and drops the bar when done", () => {
    const two = { total: 2, stages: ["done", "drafting"] as RunSnapshot["stages"], done: 1, activeIndex: 1 };
    renderRunStatus(box, snap({ ...two, elapsedMs: 65000 }));
    expect(box.querySelector(".cb-run__headline")?.textContent).toBe("Translating sentence 2 of 2");
    expect(box.querySelector(".cb-run__clock")?.textContent).toBe("1m 05s");
    expect(box.querySelector(".cb-run__detail")?.textContent).toBe("1 done");

    renderRunStatus(box, snap({ ...two, phase: "done", stages: ["done", "done"], done: 2, elapsedMs: 3000 }));
    expect(box.querySelectorAll(".cb-run__head").length).toBe(1);
    expect(box.querySelector(".cb-run__headline")?.textContent).toBe("Done · 2 sentences · 3s");
    expect(box.querySelector(".cb-run__clock")?.textContent).toBe("");
    expect(box.querySelector(".cb-run__detail")).toBeNull();
    expect(box.querySelector(".cb-run__segs")).toBeNull();

    renderRunStatus(box, snap({ ...two, phase: "stopped" }));
    expect(box.querySelector(".cb-run__segs")).not.toBeNull();
  });

  it("moves a given actions element into the head row once", () => {
    const actions = document.createElement("span");
    renderRunStatus(box, snap({ total: 1, stages: ["queued"] }), { actions, noBar: true });
    renderRunStatus(box, snap({ total: 1, stages: ["drafting"] }), { actions, noBar: true });
    expect(actions.parentElement?.className).toBe("cb-run__head");
    expect(actions.classList.contains("cb-run__actions")).toBe(true);
    expect(box.querySelector(".cb-run__segs")).toBeNull();
  });
});
