// Engine adapters: what a window hands the pipeline as its translator, and the batch form
// in which the pipeline drives it.

import { engineTranslate } from "../../bridge/commands";
import { type SignalLike, throwIfAborted } from "./abort";
import { type HostInvoke, hostInvoke } from "./host";
import { wellFormedText } from "./well-formed";

/** A translator a window hands to `translate`. Note the order: target before source. */
export interface EngineAdapter {
  /** Becomes the `engine` of every sentence it drafts. */
  readonly id: string;
  readonly where: "device";
  translate(text: string, target: string, source: string): Promise<string>;
  translateStream?(
    text: string,
    target: string,
    source: string,
    onPartial: (partial: string) => void,
  ): Promise<string>;
}

/** Called per text of a batch: a partial draft (`partial` true) or the finished one. */
export type TokenCallback = (position: number, text: string, partial: boolean) => void;

/** The form in which the pipeline drives an engine: one batch of texts, one after another. */
export interface BatchTranslator {
  readonly id: string;
  readonly where: "device";
  translate(
    texts: readonly string[],
    source: string,
    target: string,
    signal?: SignalLike,
    onToken?: TokenCallback,
  ): Promise<string[]>;
}

/**
 * Drives an adapter over a batch strictly one text at a time, testing the signal before
 * each call; the first failure of the adapter ends the batch with that failure.
 */
export function wrapEngine(adapter: EngineAdapter): BatchTranslator {
  return {
    id: adapter.id,
    where: adapter.where,
    async translate(texts, source, target, signal, onToken) {
      const out: string[] = [];
      for (let position = 0; position < texts.length; position++) {
        throwIfAborted(signal);
        const text = texts[position];
        const draft =
          adapter.translateStream && onToken
            ? await adapter.translateStream(text, target, source, (partial) => onToken(position, partial, true))
            : await adapter.translate(text, target, source);
        out.push(draft);
        onToken?.(position, draft, false);
      }
      return out;
    },
  };
}

/**
 * The on-device engine over `engine_translate`. No time-out is passed, so the host's
 * default applies; a rejection (the host's message) passes through unchanged. A lone
 * surrogate in the text goes as U+FFFD, so the rest of the text is still translated.
 */
export function createNativeEngine(invoke: HostInvoke = hostInvoke): EngineAdapter {
  return {
    id: "madlad-native",
    where: "device",
    async translate(text, target, source) {
      const answer = await engineTranslate(invoke, { text: wellFormedText(text), target, source });
      return typeof answer === "string" ? answer : String(answer ?? "");
    },
  };
}

/** The window's engine adapter; it sends through the invoke the page installed with `setHostInvoke`. */
export const nativeEngine: EngineAdapter = createNativeEngine();
