// Translate throughput against the fake engine answering at once:
//   1. the host's translate path (engine_translate under the engine lock) beside a minimal client
//      that drives the same daemon protocol directly, alternating in rounds within one run;
//   2. the same sentences through one-shot runs, with the host's poll interval and with 1 ms.
// Usage: translate_bench [requests=2000] [one-shot runs=100]; the smallest run is
// translate_bench 20 1 (one request a round).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/child_process.hpp"
#include "engine/commands.hpp"
#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "engine/engine_core.hpp"
#include "engine/request_files.hpp"
#include "base/unique_fd.hpp"
#include "base/args.hpp"

namespace fs = std::filesystem;
using namespace parlowen;
using Clock = std::chrono::steady_clock;

namespace {

class NullSink : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "translate_bench: %s\n", message.c_str());
  std::exit(1);
}

fs::path make_profile() {
  std::string pattern = (fs::temp_directory_path() / "parlowen-bench-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) die("cannot make a profile folder");
  const fs::path profile = pattern;
  const fs::path engine = profile / ".parlowen" / "engine";
  fs::create_directories(engine);
  // A copy, as an installed engine is: a link would add its own lookups to every locator call.
  fs::copy_file(FAKE_ENGINE_PATH, engine / "parlowen-engine-vk.exe");
  for (auto [name, bytes] : {std::pair{engine::MODEL_FILE, engine::MODEL_BYTES}, {engine::JUDGE_FILE, engine::JUDGE_BYTES}}) {
    std::ofstream(engine / std::string(name)).close();
    fs::resize_file(engine / std::string(name), bytes);
  }
  return profile;
}

std::string sentence(int i) { return "Sentence number " + std::to_string(i) + " of the benchmark."; }

// The host's path: argument reading, locating, the lock, request files, the line and the reply.
double host_round(engine::EngineCore& core, NullSink& sink, int first, int count) {
  const auto began = Clock::now();
  for (int i = first; i < first + count; ++i) {
    Payload payload{Json{{"text", sentence(i)}, {"target", "deu_Latn"}}, false};
    auto answer = engine::engine_translate({core, sink}, Args("engine_translate", payload));
    if (!answer) die("host request failed: " + answer.error());
  }
  return std::chrono::duration<double>(Clock::now() - began).count();
}

// The least a client can do with the same protocol: one daemon, its own files, one line each way.
class DirectClient {
 public:
  // Its files go where the host's do, so both sides pay the same file system.
  explicit DirectClient(const fs::path& profile) {
    std::string pattern = (engine::request_base() / "parlowen-bench-direct-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) die("cannot make the direct client's folder");
    dir_ = pattern;
    auto command = engine::engine_command(profile / ".parlowen" / "engine" / "parlowen-engine-vk.exe");
    command.args = {"--serve", (profile / ".parlowen" / "engine" / std::string(engine::MODEL_FILE)).native()};
    auto spawned = spawn_process(command, Stdio::Pipe, Stdio::Pipe);
    if (!spawned) die("cannot start the engine");
    child_ = std::make_unique<SpawnedChild>(std::move(*spawned));
    stdout_ = ::fdopen(child_->stdout_pipe.release(), "r");
    if (next_line() != "READY") die("the engine did not print READY");
  }
  DirectClient(const DirectClient&) = delete;
  DirectClient& operator=(const DirectClient&) = delete;
  ~DirectClient() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    child_->stdin_pipe.reset();
    child_->process.wait();
    std::fclose(stdout_);
  }

  double round(int first, int count) {
    const auto began = Clock::now();
    for (int i = first; i < first + count; ++i) {
      const std::string n = std::to_string(counter_++);
      const fs::path in = dir_ / ("parlowen-" + n + "-in.txt");
      const fs::path out = dir_ / ("parlowen-" + n + "-out.txt");
      std::ofstream(in, std::ios::binary) << sentence(i);
      const std::string line = in.native() + "\tdeu_Latn\teng_Latn\t" + out.native() + "\n";
      if (!write_all(child_->stdin_pipe.get(), line)) die("direct write failed");
      if (next_line().rfind("OK", 0) != 0) die("direct request failed");
      std::ifstream reply(out, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(reply), {}};
      if (text.empty()) die("direct reply empty");
      fs::remove(in);
      fs::remove(out);
    }
    return std::chrono::duration<double>(Clock::now() - began).count();
  }

 private:
  std::string next_line() {
    char buffer[4096];
    if (std::fgets(buffer, sizeof buffer, stdout_) == nullptr) die("the engine closed its output");
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  fs::path dir_;
  std::unique_ptr<SpawnedChild> child_;
  std::FILE* stdout_ = nullptr;
  long counter_ = 0;
};

double oneshot_rate(std::chrono::milliseconds poll, int runs) {
  engine::EngineTimings timings;
  timings.oneshot_poll = poll;
  engine::EngineCore core({timings, {}});
  core.lock().state().daemon_mode = engine::DaemonMode::Failed;  // every request runs the engine once
  NullSink sink;
  return runs / host_round(core, sink, 0, runs);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  constexpr int kRounds = 20;
  const int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int oneshots = argc > 2 ? std::atoi(argv[2]) : 100;
  if (requests < kRounds || oneshots < 1) die("usage: translate_bench [requests, at least 20] [one-shot runs, at least 1]");
  for (const char* name : {"PARLOWEN_ENGINE_CLI", "PARLOWEN_ENGINE_MODEL", "PARLOWEN_ENGINE_JUDGE",
                           "PARLOWEN_GPU_LAYERS", "FAKE_ENGINE_SCRIPT", "FAKE_ENGINE_LOG"}) {
    ::unsetenv(name);
  }
  const fs::path profile = make_profile();
  ::setenv("USERPROFILE", profile.c_str(), 1);

  engine::EngineCore core;
  NullSink sink;
  DirectClient direct(profile);
  host_round(core, sink, 0, 50);  // starts the daemon
  direct.round(0, 50);

  // Alternating rounds spread machine noise over both sides alike.
  double host_seconds = 0;
  double direct_seconds = 0;
  std::vector<double> ratios;
  for (int r = 0; r < kRounds; ++r) {
    const int first = r * requests / kRounds;
    const int count = (r + 1) * requests / kRounds - first;
    const double host = host_round(core, sink, first, count);
    const double client = direct.round(first, count);
    host_seconds += host;
    direct_seconds += client;
    ratios.push_back(client / host);
  }
  std::sort(ratios.begin(), ratios.end());
  const double host_rate = requests / host_seconds;
  const double direct_rate = requests / direct_seconds;
  std::printf("daemon, %d requests\n", requests);
  std::printf("  host translate path: %10.0f requests/s  (%.1f us each)\n", host_rate, 1e6 / host_rate);
  std::printf("  direct client:       %10.0f requests/s  (%.1f us each)\n", direct_rate, 1e6 / direct_rate);
  std::printf("  host / direct:       %10.3f  (host overhead %+.1f%% per request)\n", host_rate / direct_rate,
              (direct_rate / host_rate - 1) * 100);
  std::printf("  median of %d rounds: %10.3f  (host overhead %+.1f%% per request)\n", kRounds, ratios[kRounds / 2],
              (1 / ratios[kRounds / 2] - 1) * 100);

  const double poll_default = oneshot_rate(engine::EngineTimings{}.oneshot_poll, oneshots);
  const double poll_fast = oneshot_rate(std::chrono::milliseconds(1), oneshots);
  std::printf("one-shot runs, %d sentences\n", oneshots);
  std::printf("  50 ms exit poll:     %10.1f requests/s  (daemon %.0fx faster)\n", poll_default, host_rate / poll_default);
  std::printf("  1 ms exit poll:      %10.1f requests/s  (daemon %.0fx faster)\n", poll_fast, host_rate / poll_fast);

  std::error_code ignored;
  fs::remove_all(profile, ignored);
  return 0;
}
