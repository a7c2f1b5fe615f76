#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apertium_engine/directions.hpp"
#include "apertium_engine/pipeline.hpp"
#include "base/answer.hpp"
#include "base/kinded_failure.hpp"

namespace parlowen::apertium {

// The one-shot form exits with its own code for a pair no route serves.
enum class TranslateFault { Other, UnsupportedPair };

using TranslateFailure = KindedFailure<TranslateFault>;

template <class T>
using Translated = tl::expected<T, TranslateFailure>;

// Translates text between FLORES languages with the directions of one modes folder, keeping a
// warm pipeline per direction from its first use on.
class Translator {
 public:
  explicit Translator(const std::filesystem::path& modes);

  const std::vector<Direction>& directions() const { return directions_; }

  // The translation, or the message of the reply's "ERR " line.
  Translated<std::string> translate(std::string_view text, std::string_view source, std::string_view target);

  // The processes of a direction's running pipeline (none before its first use).
  std::vector<pid_t> pipeline_pids(std::string_view direction) const;

 private:
  Result<std::string> run_leg(const Direction& direction, std::string_view text);
  Result<std::string> run_once(const Direction& direction, std::string_view chunk);

  std::vector<Direction> directions_;
  std::map<std::string, std::vector<Stage>, std::less<>> stages_;
  std::map<std::string, Pipeline, std::less<>> pipelines_;
};

// The reply to a pair that no route serves; it names the installed pairs for the page's hint.
std::string unsupported_pair_message(std::string_view source, std::string_view target,
                                     const std::vector<Direction>& directions);

}  // namespace parlowen::apertium
