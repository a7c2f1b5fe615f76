#pragma once

#include "base/child_process.hpp"
#include "base/pipe_lines.hpp"
#include "base/unique_fd.hpp"
#include "engine/process_watch.hpp"

namespace parlowen::engine {

// A ready engine daemon: the process, the write end of its input and its output lines, read by
// the holder of the engine lock.
struct DaemonProcess {
  ChildProcess child;
  UniqueFd stdin_pipe;
  PipeLines lines;
  ProcessWatch watch;  // the end of the application ends it at once, even mid-request

  // Live unless a zero-time test says the process has ended; a failing test counts as live.
  bool live() {
    auto ended = child.try_wait();
    return !ended || !ended->has_value();
  }
};

}  // namespace parlowen::engine
