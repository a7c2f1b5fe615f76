#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/unique_fd.hpp"

namespace parlowen {

inline constexpr std::size_t LINE_BUFFER_BYTES = 8192;

// The lines of an engine's output pipe, read by whoever waits for the next one: the one holder
// of the engine lock, so a reply wakes the waiting request itself. Lines are cut at "\n" (and a
// "\r" before it removed); a last piece without one is a line too. Lines the engine printed
// before anyone asked stay in the pipe, or here, until asked for. The pipe ends at its end of
// stream, a failed read or a line that is not UTF-8 (not given); lines read before that are
// still given, then it is closed.
class PipeLines {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Status { Line, TimedOut, Closed };
  struct Received {
    Status status;
    std::string line;
  };

  // A descriptor polled beside the pipe, so that the wait also learns whether it has become
  // readable; it is never read here and does not end the wait.
  struct Notice {
    int fd = -1;
    bool polled = false;  // a wait polled it: a line already read is given without one
    bool ready = false;
  };

  explicit PipeLines(UniqueFd pipe) : pipe_(std::move(pipe)) {}

  // The next line, waiting until `deadline`; a line already printed is given even past it.
  // `notice`, when given, is polled while the wait lasts.
  Received receive_until(Clock::time_point deadline, Notice* notice = nullptr);

 private:
  // Reads what the pipe holds, waiting until `deadline` for something: the bytes read (none at
  // the pipe's end), or nothing when nothing came in time.
  std::optional<std::size_t> fill(Clock::time_point deadline, Notice* notice);
  // Moves the next line out of the bytes read; false when they hold none.
  bool take_line(std::string& line);

  UniqueFd pipe_;            // none once the pipe has ended
  std::string read_;         // bytes read, not given yet from `start_` on
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // bytes from `start_` on known to hold no line end
  bool last_piece_ = false;  // the stream ended, so bytes without a line end are its last line
};

}  // namespace parlowen
