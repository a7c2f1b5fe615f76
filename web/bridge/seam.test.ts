import { readFileSync, readdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import * as commands from "./commands";
import * as events from "./events";

const hostSource = (relative: string) => readFileSync(new URL(`../../src/${relative}`, import.meta.url), "utf8");

// Calls every exported function with a recording sender and returns the names it sent, so the
// list is what the pages really send rather than what a pattern finds in the text.
function namesSent(module: Record<string, unknown>): string[] {
  const sent: string[] = [];
  const record = (name: string) => {
    sent.push(name);
    return Promise.resolve(undefined);
  };
  for (const send of Object.values(module)) {
    if (typeof send === "function") void (send as (record: unknown, ...rest: unknown[]) => unknown)(record, [], [], []);
  }
  return sent.sort();
}

describe("the seam between pages and host", () => {
  it("names the same commands as the host's command table", () => {
    const table = [...hostSource("app/command_table.cpp").matchAll(/Command\{"([^"]+)"/g)].map((m) => m[1]).sort();
    expect(table.length).toBeGreaterThan(0);
    // plugin: commands are answered by the shell itself, not by the table
    expect(namesSent(commands).filter((name) => !name.startsWith("plugin:"))).toEqual(table);
  });

  it("subscribes to the same events as the host emits", () => {
    const emitted = new Set<string>();
    for (const entry of readdirSync(new URL("../../src/", import.meta.url), { recursive: true, encoding: "utf8" })) {
      if (!/\.(cpp|hpp)$/.test(entry) || entry.includes("testshell")) continue;
      const text = hostSource(entry);
      for (const m of text.matchAll(/\bemit\("([^"]+)"/g)) emitted.add(m[1]);
      for (const m of text.matchAll(/_EVENT = "([^"]+)"/g)) emitted.add(m[1]);
    }
    expect(emitted.size).toBeGreaterThan(0);
    expect(namesSent(events)).toEqual([...emitted].sort());
  });
});
