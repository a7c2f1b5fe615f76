import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { isAbortError, type EngineAdapter } from "../pipeline/index";
import { translateRunText } from "./run-text";

/** An engine whose answers the test releases one at a time. */
function pacedEngine() {
  const calls: string[] = [];
  const pending: ((text: string) => void)[] = [];
  let arrived: () => void = () => undefined;
  const adapter: EngineAdapter = {
    id: "paced",
    where: "device",
    translate: (text) =>
      new Promise<string>((resolve) => {
        calls.push(text);
        pending.push(resolve);
        arrived();
      }),
  };
  const nextCall = () => new Promise<void>((resolve) => (pending.length ? resolve() : (arrived = resolve)));
  return { adapter, calls, pending, nextCall };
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
});
