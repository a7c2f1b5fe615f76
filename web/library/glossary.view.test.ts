// @vitest-environment jsdom
// The Glossary tab's form and import over a real (in-memory) IndexedDB: what a user adds or
// imports is what a run can match.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshDatabaseEachTest } from "../pipeline/stores/fresh-db.fixture";
import { MAIN_TEMPLATE } from "../main/templates";

vi.mock("../bridge/index", () => ({ invoke: () => new Promise(() => undefined), listen: () => () => undefined }));

freshDatabaseEachTest();

let store: typeof import("../pipeline/stores/glossary-store");
let dispose: () => void;
beforeEach(async () => {
  vi.resetModules();
  document.body.innerHTML = `<div id="app">${MAIN_TEMPLATE}</div>`;
  store = await import("../pipeline/stores/glossary-store");
  const { mountGlossaryView } = await import("./glossary.view");
  dispose = mountGlossaryView(document).dispose;
});
afterEach(() => dispose());

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const text = (id: string) => byId(id).textContent ?? "";
const terms = async () => (await store.listGlossary()).map((e) => e.term).sort();

function add(term: string, translation: string) {
  byId<HTMLInputElement>("gls-term").value = term;
  byId<HTMLInputElement>("gls-translation").value = translation;
  byId<HTMLFormElement>("gls-form").dispatchEvent(new Event("submit", { cancelable: true }));
}

function importFile(name: string, content: string) {
  const input = byId<HTMLInputElement>("gls-file");
  // What the view reads of a chosen file: its name and its text.
  Object.defineProperty(input, "files", { configurable: true, value: [{ name, text: async () => content }] });
  input.dispatchEvent(new Event("change"));
}

describe("the Glossary tab bounds a term", () => {
  it("refuses to add a term longer than a run can match, and says why", async () => {
    add("t".repeat(100_000), "x");
    await vi.waitFor(() => expect(text("gls-error")).toBe("A glossary term can be at most 200 characters long; this one has 100000."));
    expect(await terms()).toEqual([]);

    // 200 characters are still a term, counted as characters rather than code units
    const longest = "😀".repeat(200);
    add(longest, "emoji");
    await vi.waitFor(async () => expect(await terms()).toEqual([longest]));
    expect(text("gls-error")).toBe("");
  });

  it("imports the rows that fit and names how many it skipped", async () => {
    importFile("terms.csv", `term,translation\r\nbank,orilla\r\n${"t".repeat(100_000)},x\r\ncloud,nube\r\n`);
    await vi.waitFor(() =>
      expect(text("gls-status")).toBe("Imported 2 terms from terms.csv. Skipped 1 row whose term is longer than 200 characters."),
    );
    expect(await terms()).toEqual(["bank", "cloud"]);

    importFile("long.csv", `${"t".repeat(300)},x\r\n${"u".repeat(300)},y\r\n`);
    await vi.waitFor(() => expect(text("gls-error")).toBe("Nothing imported from long.csv: Skipped 2 rows whose term is longer than 200 characters."));
    expect(await terms()).toEqual(["bank", "cloud"]);
  });
});
