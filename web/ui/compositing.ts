// Where the desktop shell's web view composites in software (no GPU), every frame of an
// animation costs the processor tens of milliseconds whatever area it changes, and a run that
// changes the page every frame spends a third of its time being drawn. There the run's motion
// is still, as under reduced motion, and its progress is drawn a few times a second.

/** The root class under which a run's animations are still. */
export const SOFTWARE_COMPOSITING_CLASS = "cb-software-compositing";

/** The least time between two drawings of a run's progress when compositing in software. */
export const SOFTWARE_DRAW_INTERVAL_MS = 250;

/** Whether the shell said that its web view composites in software. */
export function compositesInSoftware(): boolean {
  return (globalThis as { __PARLOWEN_SOFTWARE_COMPOSITING__?: unknown }).__PARLOWEN_SOFTWARE_COMPOSITING__ === true;
}
