// Region picker entry.

import { invoke } from "../bridge/index";
import { startPicker } from "./picker.view";

const stopPicker = startPicker({ doc: document, win: window, invoke: (command, args) => invoke(command, args) });
addEventListener("pagehide", stopPicker, { once: true });
