// What the window's shell and its tabs hand each other (a tab takes dropped files, so DOM types).

import { nativeEngine } from "../pipeline/index";

/** What a tab's init gives back, kept until the page ends. */
export interface TabHandle {
  accept?(file: File): void;
  refresh?(): void;
  /** Removes the tab's listeners; the page's end calls it. */
  dispose(): void;
}

/** What the shell hands to the tabs that translate. */
export interface EngineTabArgs {
  engine: typeof nativeEngine;
  /** A function, so a tab asks for the tier at the moment it runs. */
  tier: () => string;
}

export function engineTabArgs(tier: string): EngineTabArgs {
  return { engine: nativeEngine, tier: () => tier };
}
