/*
 * Translates a text by sending it through one pipeline per leg of a route. translate finds the
 * route, run_leg converts to and from the stream format and handles a failed run, and run_once
 * finds or starts the pipeline. The maps stages_ and pipelines_ are keyed by direction name and
 * fill on first use.
 */
#include "apertium_engine/translator.hpp"

#include "apertium_engine/stream_format.hpp"
#include "base/try.hpp"

namespace parlowen::apertium {

// With no directions the text ends in "(installed: none)".
std::string unsupported_pair_message(std::string_view source, std::string_view target,
                                     const std::vector<Direction>& directions) {
  std::string message = "unsupported language pair: ";
  message.append(source).append(" → ").append(target);
  const std::string pairs = installed_pairs(directions);
  message.append(" (installed: ").append(pairs.empty() ? "none" : pairs).append(")");
  return message;
}

Translator::Translator(const std::filesystem::path& modes) : directions_(scan_modes(modes)) {}

Translated<std::string> Translator::translate(std::string_view text, std::string_view source,
                                              std::string_view target) {
  const auto route = find_route(directions_, source, target);
  if (route.empty()) {
    return tl::unexpected(
        TranslateFailure(unsupported_pair_message(source, target, directions_), TranslateFault::UnsupportedPair));
  }
  std::string current(text);
  // Each leg reads the previous leg's output, so a route A to B to C feeds the B text into the
  // second leg. The first leg that fails ends the whole translation.
  for (const Direction* leg : route) current = TRY(run_leg(*leg, current));
  return current;
}

Result<std::string> Translator::run_leg(const Direction& direction, std::string_view text) {
  const std::string chunk = to_stream(text);
  auto reply = run_once(direction, chunk);
  if (!reply) {
    // A pipeline that died gets one fresh start for the request that found it dead.
    pipelines_.erase(direction.name);
    reply = run_once(direction, chunk);
  }
  if (!reply) {
    // The entry is dropped after the second failure too, so the next request starts anew instead
    // of meeting a broken pipeline.
    pipelines_.erase(direction.name);
    return failure("translation pipeline " + direction.name + " failed: " + reply.error());
  }
  return from_stream(*reply);
}

Result<std::string> Translator::run_once(const Direction& direction, std::string_view chunk) {
  auto running = pipelines_.find(direction.name);
  if (running == pipelines_.end()) {
    auto stages = stages_.find(direction.name);
    // Parsed stages outlive an erased pipeline, so a restart does not read the mode file again. A
    // failed read or start returns before anything is stored.
    if (stages == stages_.end()) {
      stages = stages_.emplace(direction.name, TRY(read_mode_file(direction.mode_file))).first;
    }
    running = pipelines_.emplace(direction.name, TRY(Pipeline::start(stages->second))).first;
  }
  return running->second.run(chunk);
}

std::vector<pid_t> Translator::pipeline_pids(std::string_view direction) const {
  auto running = pipelines_.find(direction);
  return running == pipelines_.end() ? std::vector<pid_t>{} : running->second.pids();
}

}  // namespace parlowen::apertium
