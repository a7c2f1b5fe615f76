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
  auto value = args.optional_unsigned_integer("timeoutMs");
  if (!value) return failure(value.error());
  if (!*value) return DEFAULT_TIMEOUT;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(**value, MAX_TIMEOUT_MS)));
}

}  // namespace

Json engine_status(EngineCore& core) { return engine_status_json(read_engine_status(core)); }

Answer engine_translate(EngineCore& core, EventSink& events, const Args& args) {
  TranslateRequest request;
  auto text = args.string("text");
  if (!text) return failure(text.error());
  auto target = args.string("target");
  if (!target) return failure(target.error());
  auto source = args.optional_string("source");
  if (!source) return failure(source.error());
  auto timeout = read_timeout(args);
  if (!timeout) return failure(timeout.error());

  request.text = std::move(*text);
  request.target = std::move(*target);
  request.source = std::move(*source);
  request.timeout = *timeout;
  auto translated = run_translate(events, core, request);
  if (!translated) return failure(translated.error());
  return Json(std::move(*translated));
}

Answer engine_embed(EngineCore& core, const Args& args) {
  auto texts = args.string_array("texts");
  if (!texts) return failure(texts.error());
  auto timeout = read_timeout(args);
  if (!timeout) return failure(timeout.error());
  // The checker decides first, so a missing one is told apart before any other work.
  if (!find_judge()) return failure("judge-not-installed");
  auto vectors = run_embed(core, *texts, *timeout);
  if (!vectors) return failure(vectors.error());
  return embeddings_json(*vectors);
}

}  // namespace parlowen::engine
