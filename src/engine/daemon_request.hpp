#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/daemon_process.hpp"

namespace parlowen::engine {

struct DaemonReply {
  enum class Outcome { Reply, TimedOut, Closed, WriteFailed };
  Outcome outcome;
  std::string line;  // the reply, for Outcome::Reply
  int error = 0;     // the errno, for Outcome::WriteFailed
};

// Writes one request line and takes the next queued line as its reply, waiting up to `timeout`.
// The queue is not emptied first: a line the daemon printed earlier answers this request.
// `notice`, when given, is polled while waiting (PipeLines::receive_until).
DaemonReply exchange_line(DaemonProcess& daemon, std::string_view line, std::chrono::milliseconds timeout,
                          PipeLines::Notice* notice = nullptr);

}  // namespace parlowen::engine
