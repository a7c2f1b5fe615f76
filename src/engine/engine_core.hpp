#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/daemon_process.hpp"

namespace parlowen::engine {

enum class DaemonMode { Untried, Working, Failed };

struct EngineState {
  std::optional<DaemonProcess> daemon;
  std::optional<std::uint32_t> last_gpu_layers;
  std::chrono::steady_clock::time_point last_used = std::chrono::steady_clock::now();
  std::uint32_t gpu_layers = 0;
  DaemonMode daemon_mode = DaemonMode::Untried;
};

// Durations of the engine host; tests shorten them.
struct EngineTimings {
  std::chrono::milliseconds ready_timeout{60000};
  std::chrono::milliseconds oneshot_poll{50};
  std::chrono::milliseconds idle_check{30000};
  std::chrono::milliseconds idle_limit{300000};
};

struct EngineConfig {
  EngineTimings timings;
  // Receives single-line developer diagnostics; standard error when empty.
  std::function<void(std::string_view)> diagnostic;
};

// The one engine state of the process behind one mutex. An exception that escapes while the
// lock is held poisons it for good; later holders still get the lock and see the mark.
class EngineCore {
 public:
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    bool poisoned() const { return core_.poisoned_; }
    EngineState& state() { return core_.state_; }

   private:
    friend class EngineCore;
    explicit Guard(EngineCore& core);
    EngineCore& core_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  explicit EngineCore(EngineConfig config = {});
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  Guard lock() { return Guard(*this); }
  const EngineTimings& timings() const { return config_.timings; }
  void diagnostic(std::string_view line) const;

 private:
  EngineConfig config_;
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  EngineState state_;      // guarded by mutex_
};

}  // namespace parlowen::engine
