// The end of the application while an engine request is in flight, against real processes of
// the fake engine: the call is answered, no engine process and no request file outlives run_app.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app/run_app.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pids of the engine processes the fake engine's log names.
std::vector<pid_t> engine_pids(const fs::path& log) {
  std::vector<pid_t> pids;
  std::istringstream lines(read_text(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\tstart\t") != std::string::npos) pids.push_back(static_cast<pid_t>(std::stol(line)));
  }
  return pids;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A shell whose loop sends one call, waits until `busy` holds, then ends: through the host's
// quit path, or by returning as a loop that simply stops would.
class EndingShell final : public Shell {
 public:
  EndingShell(Invocation call, std::function<bool()> busy, bool through_quit, std::shared_ptr<bool> was_busy)
      : call_(std::move(call)), busy_(std::move(busy)), through_quit_(through_quit), was_busy_(std::move(was_busy)) {}

  Result<void> create_window(const WindowSpec&) override { return {}; }
  bool has_window(std::string_view) override { return false; }
  Result<void> show(std::string_view) override { return {}; }
  Result<void> hide(std::string_view) override { return {}; }
  Result<void> focus(std::string_view) override { return {}; }
  Result<void> unminimize(std::string_view) override { return {}; }
  Result<void> destroy(std::string_view) override { return {}; }
  void post(std::function<void()> work) override { work(); }
  Result<std::string> clipboard_text() override { return std::string(); }
  Result<void> open_url(const std::string&) override { return {}; }
  void emit(std::string_view, const Json&) override {}
  void request_exit(int code) override { exit_code_ = code; }

  int run(const HostHandlers& handlers) override {
    handlers.invoke(std::move(call_));
    *was_busy_ = wait_for(busy_);
    if (through_quit_) handlers.quit();
    return exit_code_;
  }

 private:
  Invocation call_;
  std::function<bool()> busy_;
  bool through_quit_;
  std::shared_ptr<bool> was_busy_;
  int exit_code_ = 0;
};

struct EndCase {
  const char* name;
  const char* script;  // the fake engine's behaviour
  const char* busy;    // the engine log's mark of the engine at work on the sentence
  bool through_quit;
};

class RunAppEndTest : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "tmp");
    std::ofstream(dir_ / "model.gguf") << "model";
    std::ofstream(dir_ / "engine.script") << GetParam().script;
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    ::setenv("PARLOWEN_ENGINE_CLI", FAKE_ENGINE_PATH, 1);
    ::setenv("PARLOWEN_ENGINE_MODEL", (dir_ / "model.gguf").c_str(), 1);
    ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);
    ::setenv("FAKE_ENGINE_SCRIPT", (dir_ / "engine.script").c_str(), 1);
    ::setenv("FAKE_ENGINE_LOG", log().c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"TMPDIR", "PARLOWEN_ENGINE_CLI", "PARLOWEN_ENGINE_MODEL", "PARLOWEN_GPU_LAYERS",
                             "FAKE_ENGINE_SCRIPT", "FAKE_ENGINE_LOG"}) {
      ::unsetenv(name);
    }
  }
  fs::path log() const { return dir_ / "engine.log"; }

  testing::PrivateProfile profile_{"parlowen-run-app-test"};
  const fs::path dir_ = profile_.path();
};

TEST_P(RunAppEndTest, EndsWithTheRequestInFlight) {
  auto answer = std::make_shared<std::promise<Answer>>();
  Invocation call{"engine_translate", Payload{Json{{"text", "Good morning"}, {"target", "deu_Latn"}}}, "main",
                  Responder([answer](const Answer& value) { answer->set_value(value); })};
  const fs::path engine_log = log();
  const std::string mark = GetParam().busy;
  auto busy = [engine_log, mark] { return read_text(engine_log).find(mark) != std::string::npos; };
  auto was_busy = std::make_shared<bool>(false);
  const int code = run_app(
      [&](const ShellConfig&) -> Result<std::unique_ptr<Shell>> {
        return std::unique_ptr<Shell>(
            std::make_unique<EndingShell>(std::move(call), busy, GetParam().through_quit, was_busy));
      },
      EmbeddedAssets{});

  EXPECT_TRUE(*was_busy) << "the engine never got the sentence";
  EXPECT_EQ(code, 0);
  auto future = answer->get_future();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready) << "the call was never answered";
  EXPECT_EQ(future.get(), failure("the application is quitting"));
  const auto pids = engine_pids(log());
  EXPECT_FALSE(pids.empty());
  for (pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << "engine " << pid << " outlived the host";
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "tmp")) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunAppEndTest,
    ::testing::Values(EndCase{"daemon_reply_pending_quit", "request silent\n", "\tstdin\t", true},
                      EndCase{"daemon_reply_pending_loop_ends", "request silent\n", "\tstdin\t", false},
                      EndCase{"oneshot_running_quit", "start exit 1\noneshot sleep 60000\n", "\tstart\toneshot", true},
                      EndCase{"oneshot_running_loop_ends", "start exit 1\noneshot sleep 60000\n", "\tstart\toneshot",
                              false},
                      EndCase{"daemon_not_ready_quit", "start hang\n", "\tstart\tserve", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace parlowen
