import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { isAbortError, type EngineAdapter } from "../pipeline/index";
import { translateRunText } from "./run-text";

/** An engine whose answers the test releases one at a time. */
function pacedEngine() {
  const calls: string[] = [];
  const sources: string[] = [];
  const pending: ((text: string) => void)[] = [];
  let arrived: () => void = () => undefined;
  const adapter: EngineAdapter = {
    id: "paced",
    where: "device",
    translate: (text, _target, source) =>
      new Promise<string>((resolve) => {
        calls.push(text);
        sources.push(source);
        pending.push(resolve);
        arrived();
      }),
  };
  const nextCall = () => new Promise<void>((resolve) => (pending.length ? resolve() : (arrived = resolve)));
  return { adapter, calls, sources, pending, nextCall };
}

const options = (engine: EngineAdapter, signal: AbortSignal) => ({ target: "spa_Latn", tier: "best", engine, signal, glossary: [] });

describe("one text of a run", () => {
  it("keeps a text already in the target language without asking the engine", async () => {
    const engine = pacedEngine();
    const text = "Hola amigos, ¿cómo están hoy? Espero que todos estén muy bien en la oficina.";
    expect(await translateRunText(text, options(engine.adapter, new AbortController().signal))).toBe(text);
    expect(engine.calls).toEqual([]);
  });

  it("gives the engine's translation", async () => {
    const engine = pacedEngine();
    const running = translateRunText("The shop opens at nine.", options(engine.adapter, new AbortController().signal));
    await engine.nextCall();
    engine.pending[0]("La tienda abre a las nueve.");
    expect(await running).toBe("La tienda abre a las nueve.");
  });

  it("drops an answer that arrives after Stop", async () => {
    const engine = pacedEngine();
    const stop = new AbortController();
    const running = translateRunText("The shop opens at nine.", options(engine.adapter, stop.signal)).catch((e: unknown) => e);
    await engine.nextCall();
    stop.abort();
    engine.pending[0]("La tienda abre a las nueve.");
    expect(isAbortError(await running)).toBe(true);
  });

  it("translates from the document's language, and keeps a line in the target language or a whole document in it", async () => {
    const engine = pacedEngine();
    const signal = new AbortController().signal;
    // Alone this line passes for Czech; the document it sits in is English.
    const running = translateRunText('printf("%s failed to enumerate: %s\\n", xnGetStatusString(it.Error()));', {
      ...options(engine.adapter, signal),
      source: "eng_Latn",
    });
    await engine.nextCall();
    expect(engine.sources).toEqual(["eng_Latn"]);
    engine.pending[0]("traducido");
    expect(await running).toBe("traducido");

    const spanish = "Hola amigos, ¿cómo están hoy? Espero que todos estén muy bien en la oficina.";
    expect(await translateRunText(spanish, { ...options(engine.adapter, signal), source: "eng_Latn" })).toBe(spanish);
    expect(await translateRunText("The shop opens at nine.", { ...options(engine.adapter, signal), source: "spa_Latn" })).toBe(
      "The shop opens at nine.",
    );
    expect(engine.calls).toHaveLength(1);
  });
});
