/*
 * Runs the engine program once for one text: the text goes into a request file, the program is
 * started with the paths and the target and source as arguments, and the translation is read from
 * its out-file. While it runs, its piped output is drained between exit tests; that output is used
 * only to word the error after a nonzero exit. `PipeReader` provides the bounded waits for this
 * and the unbounded read of `read_pipe_to_string`.
 */
#include "engine/oneshot.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "engine/request_files.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace parlowen::engine {

namespace {

// "translate engine failed: " and the first line of the trimmed output, or "exit <code>".
std::string failed_exit_message(std::string_view output, int exit_code) {
  std::string_view trimmed = trim_space(output);
  if (trimmed.empty()) return "translate engine failed: exit " + std::to_string(exit_code);
  // Without a line feed the whole text is kept. "bad model\r\nusage" is cut to "bad model\r", and
  // the next step drops the "\r".
  std::string_view first = trimmed.substr(0, trimmed.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  return "translate engine failed: " + std::string(first);
}

}  // namespace

Result<std::string> read_translation(const RequestFiles& files) {
  auto bytes = files.read_out();
  if (!bytes || !is_valid_utf8(*bytes)) return failure("translate engine produced no output");
  const std::string_view trimmed = trim_space(*bytes);
  if (trimmed.empty()) return failure("translate engine produced no output");
  // Nothing was trimmed, so the string is moved out instead of copied.
  if (trimmed.size() == bytes->size()) return std::move(*bytes);
  return std::string(trimmed);
}

std::string read_pipe_to_string(UniqueFd pipe) {
  PipeReader reader(std::move(pipe));
  while (reader.read_until(std::chrono::steady_clock::time_point::max())) {
  }
  return reader.text();
}

PipeReader::PipeReader(UniqueFd pipe) : pipe_(std::move(pipe)) {}

bool PipeReader::read_until(std::chrono::steady_clock::time_point deadline) {
  if (!pipe_) return false;
  std::array<char, 8192> buffer{};
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    int wait_ms = -1;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      if (now >= deadline) return true;
      // Rounded up, since 0.4 ms cut to 0 would make `poll` spin until the deadline. The cap keeps
      // the value within an `int`; with 90 s left, the loop waits 60 s and then the rest.
      wait_ms = static_cast<int>(std::min<std::int64_t>(
          std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count(), 60000));
    }
    pollfd ready{pipe_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;  // the deadline is tested above
    if (polled < 0) break;
    // `poll` also wakes for a hangup or an error; the read then returns 0 or fails, which ends the
    // loop.
    const ssize_t got = ::read(pipe_.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output_.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
  }
  // With the pipe closed, later calls return false at once, without waiting.
  pipe_.reset();
  return false;
}

// Judged over the whole output, because a single read may end in the middle of a character.
std::string PipeReader::text() const { return is_valid_utf8(output_) ? output_ : std::string(); }

Result<std::string> run_oneshot(EngineCore& core, const OneShotRequest& request) {
  if (core.closing()) return failure(std::string(APP_ENDING));
  auto files = TRY(RequestFiles::take());
  TRY(files.write_in(request.text));

  ProcessCommand command = engine_command(request.cli);
  // The paths must be taken after `write_in`, which may have moved the pair to a new folder.
  command.args = {request.model.native(), files.in().native(), std::string(request.target),
                  std::string(request.source), files.out().native()};
  auto spawned = spawn_process(command, Stdio::Null, Stdio::Pipe);
  if (!spawned) return failure("failed to spawn translate engine: " + os_error_text(spawned.error()));
  ChildProcess& process = spawned->process;
  // Not read again, but it must live until the return: `EngineCore::close` knows of the process
  // only while it does.
  const auto watched = core.watch(process);

  // The output is read on this thread between the exit tests; the pipe waits stand in for the
  // pause between them. A child of the engine may hold the pipe open after the engine ended, so
  // the reading, too, ends at the deadline.
  PipeReader output(std::move(spawned->stdout_pipe));
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  int exit_code = 0;
  for (;;) {
    // Tested before the deadline, so a run that has ended counts as ended even if the time ran out
    // during the last pause.
    auto ended = process.try_wait();
    if (!ended) return failure("translate engine failed: " + os_error_text(ended.error()));
    if (ended->has_value()) {
      exit_code = **ended;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      process.terminate();
      // Waited for before returning, since the return destroys `files` and deletes both request
      // files.
      process.wait();
      return failure("translation timed out");
    }
    const auto pause_end = std::min(deadline, std::chrono::steady_clock::now() + core.timings().oneshot_poll);
    // An engine may close its output and run on; `read_until` then returns at once, and the sleep
    // keeps this loop from spinning.
    if (!output.read_until(pause_end)) std::this_thread::sleep_until(pause_end);
  }
  // Collects what was still in the pipe at the exit. `read_until` returns true at the deadline as
  // well, so the clock must be tested here to end the loop.
  while (output.read_until(deadline) && std::chrono::steady_clock::now() < deadline) {
  }
  // Killed by the end of the application: its exit says nothing of the sentence.
  if (core.closing()) return failure(std::string(APP_ENDING));

  // Exit code 0 is not enough for success: a missing or blank out-file still gives a failure.
  if (exit_code == 0) return read_translation(files);
  return failure(failed_exit_message(output.text(), exit_code));
}

}  // namespace parlowen::engine
