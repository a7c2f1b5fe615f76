import { describe, expect, it } from "vitest";
import { LANGUAGES, type EngineAdapter } from "../pipeline/index";
import { firstReachableTarget, refusedPair } from "./launch-target";

/** An engine that reaches `reached` from English and answers `otherwise` for every other pair. */
function engine(reached: readonly string[], otherwise = (source: string, target: string) => `unsupported language pair: ${source} → ${target} (installed: none)`) {
  const asked: string[] = [];
  const adapter: EngineAdapter = {
    id: "fake",
    where: "device",
    translate: async (text, target, source) => {
      asked.push(target);
      if (source === "eng_Latn" && reached.includes(target)) return text;
      throw new Error(`translate engine failed: ${otherwise(source, target)}`);
    },
  };
  return { adapter, asked };
}

describe("the launch target an engine reaches", () => {
  it("reads the refused pair from the engine's message", () => {
    expect(refusedPair("translate engine failed: unsupported language pair: eng_Latn → fas_Arab (installed: eng_Latn ↔ spa_Latn)")).toEqual({
      source: "eng_Latn",
      target: "fas_Arab",
    });
    expect(refusedPair("daemon exited before READY")).toBeUndefined();
  });

  it("walks the table past the refused target to the first language reached", async () => {
    const { adapter, asked } = engine(["spa_Latn", "fra_Latn"]);
    expect(await firstReachableTarget(adapter, "eng_Latn", "fas_Arab")).toBe("spa_Latn");
    expect(asked).toEqual(["arb_Arab", "vie_Latn", "tha_Thai", "spa_Latn"]);
  });

  it.each([
    // Every language but English and the refused one is asked once.
    ["reaches nothing", engine([]), LANGUAGES.length - 2],
    ["fails for another reason", engine(["spa_Latn"], () => "daemon exited before READY"), 1],
  ])("gives nothing when the engine %s, after %i probes", async (_name, { adapter, asked }, probes) => {
    expect(await firstReachableTarget(adapter, "eng_Latn", "fas_Arab")).toBeUndefined();
    expect(asked).toHaveLength(probes);
  });
});
