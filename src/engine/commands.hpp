#pragma once

#include "engine/engine_core.hpp"
#include "base/answer.hpp"
#include "base/args.hpp"
#include "base/json.hpp"

namespace parlowen::engine {

// engine_status: the EngineStatus object; waits for a running engine request.
Answer engine_status(EngineContext context, const Args& args);

// engine_translate {text, target, source?, timeoutMs?}: the translation as a string. Blocking.
Answer engine_translate(EngineContext context, const Args& args);

// engine_embed {texts, timeoutMs?}: one array of JUDGE_DIM numbers per text. Blocking.
Answer engine_embed(EngineContext context, const Args& args);

}  // namespace parlowen::engine
