#pragma once

#include "engine/engine_core.hpp"
#include "base/answer.hpp"
#include "base/args.hpp"
#include "base/json.hpp"

namespace parlowen::engine {

// engine_install, on the event-loop thread before its work is queued: clears the cancel flag,
// so a cancel sent right after the install is not lost to a late clear.
void prepare_engine_install();

// engine_install's blocking work: the EngineStatus object.
Answer engine_install(EngineContext context, const Args& args);

// engine_cancel_install: null at once; the running download stops at its next test.
Answer engine_cancel_install(const Args& args);

// engine_ensure_judge's blocking work: the EngineStatus object.
Answer engine_ensure_judge(EngineContext context, const Args& args);

// engine_uninstall's blocking work: the bytes freed.
Answer engine_uninstall(EngineContext context, const Args& args);

// engine_disk_usage: the DiskUsage object of the engine folder; never fails.
Answer engine_disk_usage(const Args& args);

}  // namespace parlowen::engine
