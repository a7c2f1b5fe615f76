#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/engine_core.hpp"
#include "engine/request_files.hpp"
#include "base/unique_fd.hpp"
#include "base/answer.hpp"

namespace parlowen::engine {

// The translation in an out-file: UTF-8 text trimmed at both ends; a missing, unreadable,
// non-UTF-8 or blank file is "translate engine produced no output".
Result<std::string> read_translation(const RequestFiles& files);

// The whole output of a pipe as text, empty when it is not UTF-8.
std::string read_pipe_to_string(UniqueFd pipe);

// Reads a pipe in steps that each end by a deadline.
class PipeReader {
 public:
  explicit PipeReader(UniqueFd pipe);
  // Waits for output until `deadline` and takes what came; false once the pipe has ended (or
  // failed), true while it may still give more.
  bool read_until(std::chrono::steady_clock::time_point deadline);
  // The output so far, empty when it is not UTF-8.
  std::string text() const;

 private:
  UniqueFd pipe_;
  std::string output_;
};

struct OneShotRequest {
  std::filesystem::path cli;
  std::filesystem::path model;
  std::string_view text;
  std::string_view target;
  std::string_view source;
  std::chrono::milliseconds timeout;
};

// Runs the engine once for one sentence: "<model> <in> <target> <source> <out>".
Result<std::string> run_oneshot(EngineCore& core, const OneShotRequest& request);

}  // namespace parlowen::engine
