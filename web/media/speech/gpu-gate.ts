// Hides `navigator.gpu` while models load, so the model library does not pick the GPU on its
// own. Loads overlap (voice input, subtitles, voices), so the hiding is counted: the property
// comes back only when the last holder lets go, exactly as it was before the first.

import { diagnose } from "./diagnostics";

export interface GpuHold {
  release(): void;
}

export interface GpuGate {
  hide(): GpuHold;
  /** Whether the property is hidden right now. */
  readonly hidden: boolean;
}

export function createGpuGate(target: object, property = "gpu"): GpuGate {
  let holders = 0;
  let saved: PropertyDescriptor | undefined;
  let hadOwn = false;

  const restore = () => {
    try {
      if (hadOwn && saved) Object.defineProperty(target, property, saved);
      else delete (target as Record<string, unknown>)[property];
    } catch (error) {
      diagnose("[stt] could not restore navigator.gpu:", error);
    }
  };

  return {
    get hidden() {
      return holders > 0;
    },
    hide() {
      if (holders === 0) {
        saved = Object.getOwnPropertyDescriptor(target, property);
        hadOwn = saved !== undefined;
        try {
          Object.defineProperty(target, property, { value: undefined, configurable: true, enumerable: false, writable: false });
        } catch (error) {
          diagnose("[stt] could not hide navigator.gpu:", error);
        }
      }
      holders += 1;
      let released = false;
      return {
        release() {
          if (released) return;
          released = true;
          holders -= 1;
          if (holders === 0) restore();
        },
      };
    },
  };
}
