#pragma once

#include <stop_token>

#include "engine/engine_core.hpp"

namespace parlowen::engine {

// One watchdog turn: stops a held daemon unused for the core's idle limit. A poisoned lock
// skips the turn; liveness is not tested, so a daemon that died on its own is cleared too.
void idle_check(EngineCore& core);

// Thread body: one turn every idle-check interval, the first one interval after the start,
// until `stop` is requested.
void idle_watchdog(EngineCore& core, std::stop_token stop);

}  // namespace parlowen::engine
