/*
 * Checks what the engine status reports through a daemon's life, and when the idle watchdog stops
 * a daemon. Most tests install a scripted fake engine, send a sentence to start it, and then
 * compare the status with the processes and log entries the fixture sees. Status, requests and
 * watchdog share one core behind one lock, so the last tests cover a lock poisoned by an exception
 * and callers that must wait their turn. A daemon exists only after a first request, which is why
 * translate comes before the checks on a running one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "engine/commands.hpp"
#include "engine/idle_watchdog.hpp"
#include "engine/status.hpp"
#include "engine_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Keeps the four fields that do not depend on the test's folders, so a whole daemon state can be
// compared at once. at() throws if a key is missing.
Json daemon_fields(const Json& status) {
  return {{"daemonLive", status.at("daemonLive")},
          {"gpuLayers", status.at("gpuLayers")},
          {"lastGpuLayers", status.at("lastGpuLayers")},
          {"gpuLayersRequested", status.at("gpuLayersRequested")}};
}

// The two layer values are Json so that a case can pass nullptr for a field that must be null.
Json fields(bool live, Json gpu, Json last, std::uint32_t requested) {
  return {{"daemonLive", live}, {"gpuLayers", gpu}, {"lastGpuLayers", last}, {"gpuLayersRequested", requested}};
}

Json sentence(const std::string& text) { return {{"text", text}, {"target", "deu_Latn"}}; }

// Without a gpu_env the variable is not set; an empty script leaves the fake engine to its normal
// behaviour.
struct LayersCase {
  std::string label;
  std::optional<std::string> gpu_env;
  std::vector<std::string> script;
  Json expected;
};

class StatusLayersTest : public EngineTest, public ::testing::WithParamInterface<LayersCase> {};

TEST_P(StatusLayersTest, ReportsTheRunningDaemonsLayers) {
  install_all();
  if (GetParam().gpu_env) ::setenv("PARLOWEN_GPU_LAYERS", GetParam().gpu_env->c_str(), 1);
  script(GetParam().script);
  ASSERT_TRUE(translate(sentence("x")));
  EXPECT_EQ(daemon_fields(status()), GetParam().expected);
  const Json full = status();
  EXPECT_EQ(full.at("cli"), (engine_folder() / "parlowen-engine-vk.exe").string());
  EXPECT_EQ(full.at("judge"), (engine_folder() / "minilm-q4.gguf").string());
}

// In the last case the GPU start fails and the CPU start works: the daemon runs with 0 layers
// while the requested number remains 99. The two must therefore be kept apart.
INSTANTIATE_TEST_SUITE_P(
    Layers, StatusLayersTest,
    ::testing::Values(LayersCase{"Gpu", std::nullopt, {}, fields(true, 99, 99, 99)},
                      LayersCase{"CpuAsked", "0", {}, fields(true, 0, 0, 0)},
                      LayersCase{"GpuRefusedThenCpu", std::nullopt, {"start gpu-fails", "start ready"},
                                 fields(true, 0, 0, 99)}),
    [](const auto& info) { return info.param.label; });

// After a death the current layers become null, but the last known number, here 99, is kept.
TEST_F(EngineTest, DaemonKilledFromOutsideStaysReportedDead) {
  install_all();
  ASSERT_TRUE(translate(sentence("x")));
  ::kill(static_cast<pid_t>(engine_pids("serve")[0]), SIGKILL);
  // A signal takes effect some time after kill returns, so the status is polled and not read once.
  ASSERT_TRUE(eventually([&] { return status().at("daemonLive") == false; }));
  // Asking again must not test a pid that is already reaped.
  for (int again = 0; again < 3; ++again) EXPECT_EQ(daemon_fields(status()), fields(false, nullptr, 99, 99));
}

struct IdleCase {
  std::chrono::seconds unused_for;
  bool stopped;
};

// The limit itself already counts as idle: 299 s keeps the daemon, 300 s stops it. The order of
// the cases matters little to the pid, since back() names the latest start, whether the daemon was
// reused or new.
TEST_F(EngineTest, WatchdogStopsOnlyAfterTheIdleLimit) {
  install_all();
  reset_core({});  // the real durations: 300 s
  for (const auto& c : {IdleCase{299s, false}, IdleCase{300s, true}}) {
    ASSERT_TRUE(translate(sentence("x")));
    const long pid = engine_pids("serve").back();
    // Moving the last use into the past replaces the real wait. The guard is a temporary that ends
    // with this statement, so idle_check can take the lock. The full second between 299 and 300
    // absorbs the moments that pass before the check.
    core().lock().state().last_used = std::chrono::steady_clock::now() - c.unused_for;
    idle_check(core());
    EXPECT_EQ(status().at("daemonLive"), !c.stopped) << c.unused_for.count() << " s";
    EXPECT_EQ(process_exists(pid), !c.stopped);
    if (c.stopped) {
      EXPECT_EQ(daemon_fields(status()), fields(false, nullptr, 99, 99));
    }
  }
}

TEST_F(EngineTest, WatchdogThreadStopsAnIdleDaemonAndTheNextRequestRestartsIt) {
  install_all();  // short durations: a turn every 20 ms, idle after 100 ms
  std::jthread watchdog([this](std::stop_token stop) { idle_watchdog(core(), stop); });
  ASSERT_TRUE(translate(sentence("x")));
  const long pid = engine_pids("serve")[0];
  EXPECT_TRUE(eventually([&] { return !process_exists(pid); }));
  EXPECT_EQ(status().at("lastGpuLayers"), 99);
  ASSERT_TRUE(translate(sentence("y")));
  // The second pair shows that an idle stop is not a failure: the next request goes through a
  // normal start again.
  EXPECT_THAT(states(), ElementsAre("starting", "ready", "starting", "ready"));
  watchdog.request_stop();
  watchdog.join();
}

TEST_F(EngineTest, WatchdogStopsAtOnceInTheMiddleOfItsWait) {
  EngineTimings timings = short_timings();
  // One turn lasts two minutes here, far longer than the 30 s allowed for the join below, so only
  // an interrupted wait can pass.
  timings.idle_check = 120s;
  reset_core(timings);
  std::promise<void> waiting;
  std::jthread watchdog([&](std::stop_token stop) {
    // Signalled right before the watchdog is entered, so the stop request does not come before the
    // thread is running.
    waiting.set_value();
    idle_watchdog(core(), stop);
  });
  waiting.get_future().wait();
  // A wait that ignored the stop request would hold the join for the two minutes of its turn.
  auto joined = std::async(std::launch::async, [&] {
    watchdog.request_stop();
    watchdog.join();
  });
  EXPECT_EQ(joined.wait_for(30s), std::future_status::ready);
}

// Without a daemon the call just sets the layers from 7 back to 0. With one, the process has ended
// by the time the call returns, and the mode stays Working, so a later request may start another.
TEST_F(EngineTest, StopDaemonLockedEndsTheDaemonOrOnlyResetsTheLayers) {
  install_all();
  core().lock().state().gpu_layers = 7;
  stop_daemon_locked(core());
  EXPECT_EQ(core().lock().state().gpu_layers, 0U);

  ASSERT_TRUE(translate(sentence("x")));
  stop_daemon_locked(core());
  EXPECT_FALSE(process_exists(engine_pids("serve")[0]));
  EXPECT_EQ(daemon_fields(status()), fields(false, nullptr, 99, 99));
  EXPECT_EQ(core().lock().state().daemon_mode, DaemonMode::Working);
}

TEST_F(EngineTest, PoisonedStateRefusesRequestsAndIsLeftAlone) {
  install_all();
  ASSERT_TRUE(translate(sentence("x")));
  const long pid = engine_pids("serve")[0];
  try {
    // The guard is destroyed while the exception unwinds the block, and that is what marks the
    // state as poisoned. Throwing after the guard's scope would leave the lock usable.
    auto guard = core().lock();
    throw std::runtime_error("a bug while holding the engine lock");
  } catch (const std::runtime_error&) {
    // The escaping exception is what poisons the lock.
  }
  const auto refusal = [](const Answer& answer) { return answer ? "answered " + to_json_text(*answer) : answer.error(); };
  EXPECT_EQ(refusal(translate(sentence("y"))), "engine state poisoned");
  EXPECT_EQ(refusal(embed({{"texts", {"y"}}})), "engine state poisoned");
  // Status still answers, but with nothing taken from the state: even the last layers are null,
  // although the daemon ran with 99 and its process is alive.
  EXPECT_EQ(daemon_fields(status()), fields(false, nullptr, nullptr, 99));

  // An hour of idleness would make the watchdog stop a healthy engine, so the process surviving
  // the next two calls is due to the poisoning.
  core().lock().state().last_used -= 3600s;
  idle_check(core());
  stop_daemon_locked(core());
  EXPECT_TRUE(process_exists(pid));  // nothing repairs or touches a poisoned state
  // Still the one line from before the poisoning: neither refused call reached the daemon.
  EXPECT_EQ(request_lines().size(), 1U);
}

TEST_F(EngineTest, StatusWaitsForTheRunningRequestAndRequestsTakeTurns) {
  install_all();
  // The first answer waits until the test removes the gate file.
  const auto gate = profile() / "hold";
  // The gate file and its variable have to exist before the first request, because that request
  // starts the engine.
  std::ofstream(gate).close();
  ::setenv("FAKE_ENGINE_HOLD", gate.c_str(), 1);
  script({"request hold ok"});
  auto first = std::async(std::launch::async, [&] { return translate(sentence("first")); });
  // Once the line has arrived, the first request is known to be in progress; starting the other
  // two callers earlier would leave their order open.
  ASSERT_TRUE(eventually([&] { return request_lines().size() == 1; }));
  auto asked = std::async(std::launch::async, [&] { return status(); });
  auto second = std::async(std::launch::async, [&] { return translate(sentence("second")); });

  // While the request is held nothing can answer; a status that skipped the lock would be
  // back long before this window ends, and a slow machine can only make it look right.
  EXPECT_EQ(asked.wait_for(200ms), std::future_status::timeout);
  // The second request has not even been written yet: it waits for its turn in the host, not in
  // the engine's input.
  EXPECT_EQ(request_lines().size(), 1U);
  std::filesystem::remove(gate);

  EXPECT_EQ(first.get().value_or("failed"), "[fake deu_Latn] first");
  EXPECT_EQ(second.get().value_or("failed"), "[fake deu_Latn] second");
  asked.get();
  // Both sentences went to the same daemon, so waiting in line did not cause a second start.
  EXPECT_EQ(engine_pids("serve").size(), 1U);
  EXPECT_EQ(request_lines().size(), 2U);
  ::unsetenv("FAKE_ENGINE_HOLD");
}

}  // namespace
}  // namespace parlowen::engine::testing
