#include "engine/daemon_request.hpp"

#include "base/unique_fd.hpp"

namespace parlowen::engine {

DaemonReply exchange_line(DaemonProcess& daemon, std::string_view line, std::chrono::milliseconds timeout,
                          PipeLines::Notice* notice) {
  if (auto written = write_to_pipe(daemon.stdin_pipe.get(), line); !written) {
    return {DaemonReply::Outcome::WriteFailed, {}, written.error()};
  }
  auto received = daemon.lines.receive_until(PipeLines::Clock::now() + timeout, notice);
  switch (received.status) {
    case PipeLines::Status::Line:
      return {DaemonReply::Outcome::Reply, std::move(received.line)};
    case PipeLines::Status::TimedOut:
      return {DaemonReply::Outcome::TimedOut, {}};
    case PipeLines::Status::Closed:
      break;
  }
  return {DaemonReply::Outcome::Closed, {}};
}

}  // namespace parlowen::engine
