#include "base/pipe_lines.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "base/text.hpp"

namespace parlowen {

namespace {

// More than a pipe can hold (64 KiB unless raised, 1 MiB at most without privileges).
constexpr std::size_t PIPE_HOLDS_AT_MOST = std::size_t{1} << 20;

// The wait left until `deadline`, none once it has passed; null for no deadline.
const timespec* wait_until(PipeLines::Clock::time_point deadline, timespec& left) {
  if (deadline == PipeLines::Clock::time_point::max()) return nullptr;
  const auto remaining = std::max(deadline - PipeLines::Clock::now(), PipeLines::Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
  left.tv_sec = static_cast<time_t>(seconds.count());
  left.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(remaining - seconds).count());
  return &left;
}

}  // namespace

PipeLines::Received PipeLines::receive_until(Clock::time_point deadline, Notice* notice) {
  std::string line;
  std::size_t read_past_deadline = 0;
  for (;;) {
    if (take_line(line)) return {Status::Line, std::move(line)};
    if (!pipe_) break;
    // Past the deadline only what the pipe already holds is read, so a reply printed in time is
    // never missed, and an engine printing without end cannot hold the caller.
    if (Clock::now() >= deadline && read_past_deadline > PIPE_HOLDS_AT_MOST) return {Status::TimedOut, {}};
    const auto got = fill(deadline, notice);
    if (!got) return {Status::TimedOut, {}};
    if (Clock::now() >= deadline) read_past_deadline += *got;
  }
  if (last_piece_ && start_ < read_.size()) {
    line.assign(read_, start_);
    read_.clear();
    start_ = 0;
    if (is_valid_utf8(line)) return {Status::Line, std::move(line)};
  }
  return {Status::Closed, {}};
}

bool PipeLines::take_line(std::string& line) {
  const auto newline = read_.find('\n', start_ + scanned_);
  if (newline == std::string::npos) {
    scanned_ = read_.size() - start_;
    return false;
  }
  std::size_t end = newline;
  if (end > start_ && read_[end - 1] == '\r') --end;
  line.assign(read_, start_, end - start_);
  start_ = newline + 1;
  scanned_ = 0;
  if (start_ == read_.size()) {
    read_.clear();
    start_ = 0;
  }
  if (is_valid_utf8(line)) return true;
  // Nothing after a line that is not UTF-8 is taken from this engine.
  pipe_.reset();
  read_.clear();
  start_ = 0;
  last_piece_ = false;
  return false;
}

std::optional<std::size_t> PipeLines::fill(Clock::time_point deadline, Notice* notice) {
  pollfd ready[2] = {{pipe_.get(), POLLIN, 0}, {-1, POLLIN, 0}};
  for (;;) {
    // Once heard, the notice has nothing more to say for this wait.
    const bool noticing = notice != nullptr && notice->fd >= 0 && !notice->ready;
    ready[1].fd = noticing ? notice->fd : -1;
    timespec left{};
    const int polled = ::ppoll(ready, noticing ? 2 : 1, wait_until(deadline, left), nullptr);
    if (noticing && polled >= 0) notice->polled = true;
    if (polled > 0 && noticing && ready[1].revents != 0) notice->ready = true;
    if (polled > 0 && ready[0].revents != 0) break;
    if (polled > 0) continue;
    if (polled == 0) return std::nullopt;
    if (errno != EINTR) {
      pipe_.reset();
      return 0;
    }
  }
  if (start_ > 0) {
    read_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t had = read_.size();
  read_.resize(had + LINE_BUFFER_BYTES);
  ssize_t got = 0;
  do {
    got = ::read(pipe_.get(), read_.data() + had, LINE_BUFFER_BYTES);
  } while (got < 0 && errno == EINTR);
  read_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  if (got == 0) {
    pipe_.reset();
    last_piece_ = true;
  } else if (got < 0) {
    // A failed read keeps the whole lines read before it, not a piece of one.
    pipe_.reset();
  }
  return static_cast<std::size_t>(std::max<ssize_t>(got, 0));
}

}  // namespace parlowen
