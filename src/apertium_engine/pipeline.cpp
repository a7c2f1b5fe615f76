#include "apertium_engine/pipeline.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include "base/text.hpp"
#include "base/try.hpp"

extern char** environ;

namespace parlowen::apertium {

namespace {

// Starts one stage reading `in` and writing `out`, its errors to the null device; the stage
// keeps no other descriptor, so a pipe closes as soon as the processes at its ends are gone.
Result<ChildProcess> spawn_stage(const Stage& stage, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int rc = posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  const std::string program = stage.program.native();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : stage.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (rc == 0) rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return failure("cannot start " + program + ": " + os_error_text(rc));
  return ChildProcess::adopt(pid);
}

}  // namespace

Result<Pipeline> Pipeline::start(const std::vector<Stage>& stages) {
  if (stages.empty()) return failure("the mode has no stages");
  Pipeline pipeline;
  auto first = make_pipe();
  if (!first) return failure("cannot make a pipe: " + os_error_text(first.error()));
  pipeline.input_ = std::move(first->write);
  UniqueFd stage_input = std::move(first->read);
  for (std::size_t i = 0; i < stages.size(); ++i) {
    auto next = make_pipe();
    if (!next) return failure("cannot make a pipe: " + os_error_text(next.error()));
    pipeline.stages_.push_back(TRY(spawn_stage(stages[i], stage_input.get(), next->write.get())));
    stage_input = std::move(next->read);  // our copy of the write end closes with `next`
  }
  pipeline.output_ = std::move(stage_input);
  if (::fcntl(pipeline.input_.get(), F_SETFL, O_NONBLOCK) != 0) {
    return failure("cannot set up the pipeline's input: " + os_error_text(errno));
  }
  return pipeline;
}

Pipeline::~Pipeline() {
  // Closing the input first lets every stage end on its own; the kill covers one that hangs.
  input_.reset();
  output_.reset();
  for (auto& stage : stages_) stage.terminate();
  for (auto& stage : stages_) stage.wait();
}

bool Pipeline::all_running() {
  for (auto& stage : stages_) {
    auto state = stage.try_wait();
    if (!state || state->has_value()) return false;
  }
  return true;
}

std::vector<pid_t> Pipeline::pids() const {
  std::vector<pid_t> pids;
  for (const auto& stage : stages_) pids.push_back(stage.pid());
  return pids;
}

Result<std::string> Pipeline::run(std::string_view chunk) {
  if (!input_ || !output_) return failure("the pipeline was stopped");
  // Between chunks the last stage prints nothing: output waiting now, or its end, means a stage
  // died and the rest flushed what they held.
  pollfd idle{output_.get(), POLLIN, 0};
  if (!all_running() || ::poll(&idle, 1, 0) != 0) return failure("a stage of the pipeline has ended");

  std::string request(chunk);
  request += '\0';
  std::string_view unsent = request;
  std::string reply;
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{output_.get(), POLLIN, 0}, {unsent.empty() ? -1 : input_.get(), POLLOUT, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return failure("cannot wait for the pipeline: " + os_error_text(errno));
    }
    if (fds[1].revents & (POLLERR | POLLHUP)) return failure("a stage of the pipeline has ended");
    if (fds[1].revents & POLLOUT) {
      const ssize_t n = ::write(input_.get(), unsent.data(), unsent.size());
      if (n < 0 && errno == EPIPE) return failure("a stage of the pipeline has ended");
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return failure("cannot write to the pipeline: " + os_error_text(errno));
      }
      if (n > 0) unsent.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure("cannot read from the pipeline: " + os_error_text(errno));
      if (n == 0) return failure("a stage of the pipeline has ended");
      const std::string_view got(buffer, static_cast<std::size_t>(n));
      const auto end = got.find('\0');
      if (end != std::string_view::npos) {
        // One chunk is in flight at a time, so nothing follows its null byte.
        if (end + 1 != got.size() || !unsent.empty()) return failure("the pipeline answered out of turn");
        reply.append(got.substr(0, end));
        break;
      }
      reply.append(got);
    }
  }
  // A stage that died mid-chunk makes the later ones flush and end: such a reply is not whole.
  if (!all_running()) return failure("a stage of the pipeline has ended");
  return reply;
}

}  // namespace parlowen::apertium
