import { describe, expect, it } from "vitest";
import { type EngineAdapter, createNativeEngine, wrapEngine } from "./adapters";

function recordingInvoke(answer: (args: Record<string, unknown>) => unknown) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push({ command, args });
    return answer(args);
  };
  return { calls, invoke };
}

describe("nativeEngine", () => {
  it("sends engine_translate with text, target and source and no time-out", async () => {
    const { calls, invoke } = recordingInvoke((args) => `«${args.text}»`);
    const engine = createNativeEngine(invoke);
    expect(engine.id).toBe("madlad-native");
    expect(engine.where).toBe("device");
    expect(engine.translateStream).toBeUndefined();
    await expect(engine.translate("Hello", "spa_Latn", "eng_Latn")).resolves.toBe("«Hello»");
    expect(calls).toEqual([{ command: "engine_translate", args: { text: "Hello", target: "spa_Latn", source: "eng_Latn" } }]);
  });

  // The host cannot read half of a surrogate pair; encodeURIComponent refuses exactly those.
  it.each([
    ["Bad \uD800 high, \uDC00 low", "Bad \uFFFD high, \uFFFD low"],
    ["ends in a high half \uD83D", "ends in a high half \uFFFD"],
    ["\uDE00 starts with a low half", "\uFFFD starts with a low half"],
    ["two highs \uD83D\uD83D\uDE00 then a pair", "two highs \uFFFD\uD83D\uDE00 then a pair"],
    ["a pair 😀 stays", "a pair 😀 stays"],
  ])("sends %j to the host as %j", async (text, sent) => {
    const { calls, invoke } = recordingInvoke((args) => encodeURIComponent(String(args.text)));
    await createNativeEngine(invoke).translate(text, "spa_Latn", "eng_Latn");
    expect(calls[0].args.text).toBe(sent);
  });

  it("passes the host's rejection through unchanged", async () => {
    const engine = createNativeEngine(() => Promise.reject("the translation engine is not installed"));
    await expect(engine.translate("x", "spa_Latn", "eng_Latn")).rejects.toBe("the translation engine is not installed");
  });
});

describe("wrapEngine", () => {
  it("translates one text after another and reports each finished text, never a partial one", async () => {
    let inFlight = 0;
    let maxInFlight = 0;
    const { calls, invoke } = recordingInvoke(async (args) => {
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      return String(args.text).toUpperCase();
    });
    const batch = wrapEngine(createNativeEngine(invoke));
    const tokens: [number, string, boolean][] = [];
    const out = await batch.translate(["a", "b", "c"], "eng_Latn", "deu_Latn", undefined, (...t) => tokens.push(t));
    expect(out).toEqual(["A", "B", "C"]);
    expect(tokens).toEqual([
      [0, "A", false],
      [1, "B", false],
      [2, "C", false],
    ]);
    expect(maxInFlight).toBe(1);
    // the adapter is called with target before source
    expect(calls[0].args).toMatchObject({ target: "deu_Latn", source: "eng_Latn" });
  });

  it("stops before the next text once the signal fires; the call under way completes", async () => {
    const controller = new AbortController();
    const { calls, invoke } = recordingInvoke((args) => {
      if (args.text === "b") controller.abort();
      return args.text;
    });
    const batch = wrapEngine(createNativeEngine(invoke));
    const error = await batch.translate(["a", "b", "c"], "eng_Latn", "fra_Latn", controller.signal).catch((e) => e);
    expect(error).toBeInstanceOf(DOMException);
    expect(error).toMatchObject({ name: "AbortError", message: "aborted" });
    expect(calls.map((c) => c.args.text)).toEqual(["a", "b"]);
  });

  it("ends the batch at the first failure", async () => {
    let n = 0;
    const adapter: EngineAdapter = {
      id: "t",
      where: "device",
      translate: async (text) => {
        n++;
        if (text === "b") throw new Error("translate daemon exited");
        return text;
      },
    };
    await expect(wrapEngine(adapter).translate(["a", "b", "c"], "eng_Latn", "fra_Latn")).rejects.toThrow(
      "translate daemon exited",
    );
    expect(n).toBe(2);
  });

  it("streams partial texts through the token callback when the adapter can", async () => {
    const adapter: EngineAdapter = {
      id: "stream",
      where: "device",
      translate: async () => "unused",
      translateStream: async (text, _target, _source, onPartial) => {
        onPartial(text.slice(0, 1));
        return `${text}!`;
      },
    };
    const tokens: [number, string, boolean][] = [];
    const out = await wrapEngine(adapter).translate(["ab", "cd"], "eng_Latn", "fra_Latn", undefined, (...t) =>
      tokens.push(t),
    );
    expect(out).toEqual(["ab!", "cd!"]);
    expect(tokens).toEqual([
      [0, "a", true],
      [0, "ab!", false],
      [1, "c", true],
      [1, "cd!", false],
    ]);
    // without a token callback the plain translate is used
    await expect(wrapEngine(adapter).translate(["x"], "eng_Latn", "fra_Latn")).resolves.toEqual(["unused"]);
  });
});
