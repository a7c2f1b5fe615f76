import { describe, expect, it } from "vitest";
import { describeAcceleration, engineFacts, formatDiskSize, osName, removeButtonText, versionLine } from "./settings-logic";

describe("formatDiskSize", () => {
  it.each<[number, string]>([
    [1_499_999_999, "1.50 GB"],
    [1_000_000_000, "1.00 GB"],
    [999_999_999, "1000 MB"],
    [1_000_000, "1 MB"],
    [999_999, "1000 kB"],
    [499, "0 kB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatDiskSize(bytes)).toBe(text);
  });
});

describe("describeAcceleration", () => {
  const engine = "/home/u/.parlowen/engine/parlowen-engine.exe";
  it.each<[object, string, { value: string; detail: string } | undefined]>([
    [{ cli: engine }, "Linux x86_64", undefined],
    [{ cli: engine, lastGpuLayers: null }, "Linux x86_64", undefined],
    [
      { cli: engine, lastGpuLayers: 99 },
      "Linux x86_64",
      { value: "GPU — this machine’s graphics card is doing the work", detail: "parlowen-engine.exe, every layer on the graphics card" },
    ],
    [
      { cli: "C:\\P\\eng.exe", lastGpuLayers: 12 },
      "Win32",
      { value: "GPU — this machine’s graphics card is doing the work", detail: "eng.exe, 12 layers on the graphics card" },
    ],
    [
      { cli: engine, lastGpuLayers: 0, gpuLayersRequested: 20 },
      "Linux x86_64",
      {
        value: "CPU — the processor is doing the work",
        detail: "The graphics card was asked for (20 layers) and did not start, so parlowen-engine.exe fell back to the processor. A current graphics driver usually fixes this.",
      },
    ],
    [{ lastGpuLayers: 0 }, "Linux x86_64", { value: "CPU — the processor is doing the work", detail: "The graphics card was not asked for on this machine." }],
    [
      { lastGpuLayers: 0, gpuLayersRequested: 0 },
      "MacIntel",
      {
        value: "CPU — the processor is doing the work",
        detail: "Turned off on macOS on purpose: the graphics path there gave wrong output when it was measured, so Parlowen uses the processor until that is fixed.",
      },
    ],
  ])("%o on %s", (status, platform, expected) => {
    expect(describeAcceleration(status, platform)).toEqual(expected);
  });

  it("names 'the engine' when no path is known", () => {
    expect(describeAcceleration({ lastGpuLayers: 0, gpuLayersRequested: 5 })?.detail).toContain("so the engine fell back");
  });
});

describe("engine facts", () => {
  it("lists every fact in order for an installed engine", () => {
    const facts = engineFacts(
      { cli: "/e/engine", model: "/e/m.gguf", judge: "/e/j.gguf", daemonLive: true, lastGpuLayers: 99 },
      { bytes: 2_500_000_000, files: [{ name: "m.gguf", bytes: 2_400_000_000 }, { name: "engine", bytes: 100_000_000 }] },
    );
    expect(facts.map((f) => [f.term, f.value])).toEqual([
      ["Engine", "installed"],
      ["Language pack", "installed"],
      ["Checker", "installed — Best checks every sentence against the original"],
      ["On disk", "2.50 GB in 2 files"],
      ["Engine running now", "yes"],
      ["Acceleration", "GPU — this machine’s graphics card is doing the work"],
    ]);
    expect(facts.at(-1)?.why).toBe("engine, every layer on the graphics card");
  });

  it("says nothing is installed, leaves out a failed disk read and hides the remove button at zero", () => {
    const nothing = engineFacts({ daemonLive: false }, { bytes: 0, files: [] });
    expect(nothing.map((f) => f.value)).toEqual([
      "not installed",
      "not installed",
      "not installed — Best runs its guards only; the checker downloads the next time Parlowen opens",
      "nothing installed",
      "no — it starts with the next translation",
    ]);
    expect(engineFacts({}, undefined).some((f) => f.term === "On disk")).toBe(false);
    expect(engineFacts({ cli: "x" }, { bytes: 1000, files: [{ name: "x", bytes: 1000 }] })[3].value).toBe("1 kB in 1 file");
    expect(removeButtonText({ bytes: 0, files: [] })).toBeNull();
  });

  it("names an engine the environment points at, and promises no checker download for it", () => {
    const status = { cli: "/work/build/parlowen-engine", cliFromEnvironment: true, model: "/usr/share/apertium/modes", judge: null };
    const facts = engineFacts(status, { bytes: 0, files: [] });
    expect(facts.slice(0, 4).map((f) => [f.term, f.value])).toEqual([
      ["Engine", "parlowen-engine — the engine PARLOWEN_ENGINE_CLI names"],
      ["Language pack", "installed"],
      ["Checker", "not installed — Best runs its guards only; PARLOWEN_ENGINE_JUDGE names a checker for parlowen-engine"],
      ["On disk", "nothing in Parlowen’s engine folder — parlowen-engine runs from where PARLOWEN_ENGINE_CLI points"],
    ]);
    expect(facts[0].why).toBe("/work/build/parlowen-engine");
    // A checker given beside it is shown as installed.
    expect(engineFacts({ ...status, judge: "/j.gguf" }, undefined)[2].value).toBe("installed — Best checks every sentence against the original");
    expect(removeButtonText({ bytes: 1_499_999_999, files: [] })).toBe("Remove language pack and engine (1.50 GB)");
  });
});

describe("version line", () => {
  it.each<[string | undefined, string, string]>([
    ["0.1.0", "Linux x86_64", "Parlowen 0.1.0 · Linux · c514b1e"],
    [undefined, "Win32", "Parlowen · Windows · c514b1e"],
    ["0.1.0", "MacIntel", "Parlowen 0.1.0 · macOS · c514b1e"],
    ["0.1.0", "FreeBSD amd64", "Parlowen 0.1.0 · desktop · c514b1e"],
  ])("%s on %s", (version, platform, line) => {
    expect(versionLine(version, osName(platform), "c514b1e")).toBe(line);
  });
});
