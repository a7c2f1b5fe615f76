#include "engine/daemon.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/constants.hpp"
#include "engine/locate.hpp"
#include "base/text.hpp"

extern char** environ;

namespace parlowen::engine {

namespace {

constexpr std::string_view THREADS_VARIABLE = "PW1_THREADS=";

// Whole seconds as "60", anything finer as "0.25".
std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
  while (fraction.back() == '0') fraction.pop_back();
  return std::to_string(ms / 1000) + "." + fraction;
}

// Ends a daemon that did not become ready; its pipes and queue are released with it.
Result<DaemonProcess> abandon(DaemonProcess& daemon, std::string message) {
  daemon.child.terminate();
  daemon.child.wait();
  return failure(std::move(message));
}

}  // namespace

unsigned engine_thread_count(unsigned processors) {
  if (processors == 0) return 2;
  if (processors <= 3) return 1;
  return std::min(processors - 2, MAX_ENGINE_THREADS);
}

ProcessCommand engine_command(const std::filesystem::path& cli) {
  ProcessCommand command{cli, {}, {}};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with(THREADS_VARIABLE)) continue;
    command.env.emplace_back(*entry);
  }
  command.env.push_back(std::string(THREADS_VARIABLE) +
                        std::to_string(engine_thread_count(std::thread::hardware_concurrency())));
  return command;
}

std::vector<std::string> daemon_arguments(const std::filesystem::path& model, std::uint32_t gpu_layers,
                                          const std::optional<std::filesystem::path>& judge) {
  std::vector<std::string> args{"--serve", model.native()};
  if (gpu_layers != 0) {
    args.emplace_back("--gpu-layers");
    args.push_back(std::to_string(gpu_layers));
  }
  if (judge) {
    args.emplace_back("--judge");
    args.push_back(judge->native());
  }
  return args;
}

Result<DaemonProcess> spawn_daemon(EngineCore& core, const std::filesystem::path& cli,
                                   const std::filesystem::path& model, std::uint32_t gpu_layers) {
  const auto ready_timeout = core.timings().ready_timeout;
  ProcessCommand command = engine_command(cli);
  command.args = daemon_arguments(model, gpu_layers, find_judge());
  auto spawned = spawn_process(command, Stdio::Pipe, Stdio::Pipe);
  if (!spawned) return failure("failed to spawn translate daemon: " + os_error_text(spawned.error()));
  // Ending the application must not wait out the READY time-out, nor a reply of this daemon.
  ProcessWatch watch = core.watch(spawned->process);
  DaemonProcess daemon{std::move(spawned->process), std::move(spawned->stdin_pipe),
                       PipeLines(std::move(spawned->stdout_pipe)), std::move(watch)};

  const auto deadline = PipeLines::Clock::now() + ready_timeout;
  const std::string timed_out = "daemon did not print READY within " + seconds_text(ready_timeout) + "s";
  for (;;) {
    if (PipeLines::Clock::now() >= deadline) return abandon(daemon, timed_out);
    auto received = daemon.lines.receive_until(deadline);
    switch (received.status) {
      case PipeLines::Status::Line:
        // READY anywhere wins, even on a line that also looks like an error.
        if (received.line.find("READY") != std::string::npos) return daemon;
        if (received.line.starts_with("usage:") || received.line.starts_with("ERR ")) {
          return abandon(daemon, "old binary without --serve");
        }
        break;  // a log line
      case PipeLines::Status::TimedOut:
        return abandon(daemon, timed_out);
      case PipeLines::Status::Closed:
        return abandon(daemon, "daemon exited before READY");
    }
  }
}

Result<std::pair<DaemonProcess, std::uint32_t>> start_daemon(EngineCore& core,
                                                             const std::filesystem::path& cli,
                                                             const std::filesystem::path& model) {
  const std::uint32_t requested = gpu_layers_to_ask(core.graphics_card());
  if (requested != 0) {
    auto daemon = spawn_daemon(core, cli, model, requested);
    if (daemon) return std::pair{std::move(*daemon), requested};
    if (core.closing()) return failure(daemon.error());
    core.diagnostic("[engine] GPU daemon did not start (" + daemon.error() + ") \u2014 retrying on CPU");
  }
  return std::pair{TRY(spawn_daemon(core, cli, model, 0)), std::uint32_t{0}};
}

void stop_daemon(EngineState& state) {
  if (state.daemon) {
    state.daemon->child.terminate();
    state.daemon->child.wait();
    state.daemon.reset();
  }
  state.gpu_layers = 0;
}

}  // namespace parlowen::engine
