#include "engine/idle_watchdog.hpp"

#include <condition_variable>
#include <mutex>

#include "engine/daemon.hpp"

namespace parlowen::engine {

void idle_check(EngineCore& core) {
  auto guard = core.lock();
  if (guard.poisoned()) return;
  EngineState& state = guard.state();
  if (!state.daemon) return;
  if (std::chrono::steady_clock::now() - state.last_used >= core.timings().idle_limit) stop_daemon(state);
}

void idle_watchdog(EngineCore& core, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      // Nothing notifies `wake`: the wait ends by the interval or by a stop request.
      static_cast<void>(wake.wait_for(lock, stop, core.timings().idle_check, [] { return false; }));
      if (stop.stop_requested()) return;
    }
    idle_check(core);
  }
}

}  // namespace parlowen::engine
