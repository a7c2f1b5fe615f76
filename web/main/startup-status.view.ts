// The engine's state picks the first screen, so the page asks for it as soon as this module
// is evaluated, ahead of the rest of the page's code: the host answers while that code still
// runs, and the screen is shown once the interface is built instead of a round trip later.

import { engineStatus } from "../bridge/commands";
import { invoke } from "../bridge/index";

/** The start-up `engine_status` answer. Without a bridge, `invoke` throws in the executor and this rejects. */
export const startupEngineStatus: Promise<unknown> = new Promise((resolve) => resolve(engineStatus(invoke)));
