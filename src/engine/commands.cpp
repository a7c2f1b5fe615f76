#include "engine/commands.hpp"

#include <algorithm>
#include <chrono>

#include "engine/embed.hpp"
#include "engine/locate.hpp"
#include "engine/status.hpp"
#include "engine/translate.hpp"

namespace parlowen::engine {

namespace {

// Beyond this a time-out means "wait forever" and would only overflow the clock arithmetic.
constexpr std::uint64_t MAX_TIMEOUT_MS = std::uint64_t{1} << 40;

Result<std::chrono::milliseconds> read_timeout(const Args& args) {
  const auto value = TRY(args.optional_unsigned_integer("timeoutMs"));
  if (!value) return DEFAULT_TIMEOUT;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*value, MAX_TIMEOUT_MS)));
}

}  // namespace

Answer engine_status(EngineContext context, const Args&) { return engine_status_json(read_engine_status(context.core)); }

Answer engine_translate(EngineContext context, const Args& args) {
  TranslateRequest request;
  request.text = TRY(args.string("text"));
  request.target = TRY(args.string("target"));
  request.source = TRY(args.optional_string("source"));
  request.timeout = TRY(read_timeout(args));
  return Json(TRY(run_translate(context.events, context.core, request)));
}

Answer engine_embed(EngineContext context, const Args& args) {
  const auto texts = TRY(args.string_array("texts"));
  const auto timeout = TRY(read_timeout(args));
  // The checker decides first, so a missing one is told apart before any other work.
  if (!find_judge()) return failure("judge-not-installed");
  return embeddings_json(TRY(run_embed(context.core, texts, timeout)));
}

}  // namespace parlowen::engine
