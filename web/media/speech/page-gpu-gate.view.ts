// One GPU gate per page: speech models and voices load through the same count, so one
// load ending cannot show `navigator.gpu` while another still needs it hidden.

import { createGpuGate, type GpuGate } from "./gpu-gate";

let gate: GpuGate | undefined;

export function pageGpuGate(): GpuGate {
  gate ??= createGpuGate(navigator);
  return gate;
}
