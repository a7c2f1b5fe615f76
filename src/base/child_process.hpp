#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <tl/expected.hpp>

#include "base/unique_fd.hpp"

namespace parlowen {

// A program, its arguments and the complete environment it gets.
struct ProcessCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value" entries
};

// A started child. The exit status is kept once the child is reaped, so later tests keep
// reporting it instead of failing with ECHILD. Dropping an unreaped child kills and reaps it.
// Signals go through a process descriptor, so they never reach a later process that took the pid.
// A child that leads its own process group takes the group with it: ending it ends the group,
// and once it has ended, what it left running in the group is killed before it is reaped (the
// unreaped child holds the group's id, so no other group can have taken it).
class ChildProcess {
 public:
  ChildProcess(pid_t pid, UniqueFd pidfd, bool leads_group = false)
      : pid_(pid), pidfd_(std::move(pidfd)), leads_group_(leads_group) {}
  // Takes ownership of a child started by other means, such as posix_spawn.
  static ChildProcess adopt(pid_t pid);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // A second process descriptor of the child, for ending it from another thread; invalid when
  // the system gave none.
  UniqueFd duplicate_handle() const;

  // Zero-time test: the exit code once ended, nullopt while running, an errno when the test fails.
  // A child killed by a signal exits with 128 + the signal's number.
  tl::expected<std::optional<int>, int> try_wait();

  // Ends the child at once; a child that is already gone counts as ended, other failures are ignored.
  void terminate();

  // Waits without limit until the child has ended.
  void wait();

 private:
  void release();
  // Reaps a child known to have ended, first killing the rest of its group.
  void reap();

  pid_t pid_ = -1;
  UniqueFd pidfd_;
  bool leads_group_ = false;
  std::optional<int> exit_code_;
};

enum class Stdio { Null, Pipe };

struct SpawnedChild {
  ChildProcess process;
  UniqueFd stdin_pipe;   // write end when stdin is Stdio::Pipe
  UniqueFd stdout_pipe;  // read end when stdout is Stdio::Pipe
};

// Starts `command` with the given standard input and output; standard error goes to the null
// device. The child gets no other descriptor of this process and no blocked signals, leads a
// process group of its own, and is killed when this process ends, even by SIGKILL. The error is
// an errno.
tl::expected<SpawnedChild, int> spawn_process(const ProcessCommand& command, Stdio in, Stdio out);

// Sends SIGKILL through a process descriptor; a process that has ended already is no error.
void kill_by_handle(const UniqueFd& pidfd);

}  // namespace parlowen
