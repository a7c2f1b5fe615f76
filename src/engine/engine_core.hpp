#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/event_sink.hpp"
#include "engine/daemon_process.hpp"
#include "engine/installation_watch.hpp"
#include "engine/process_watch.hpp"

namespace parlowen::engine {

enum class DaemonMode { Untried, Working, Failed };

struct EngineState {
  std::optional<DaemonProcess> daemon;
  InstallationWatch installation;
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
  // Whether the machine has a graphics card to put model layers on; a render node in /dev/dri
  // when empty.
  std::function<bool()> graphics_card;
};

// The one engine state of the process behind one mutex. An exception that escapes while the
// lock is held poisons it for good; later holders still get the lock and see the mark.
// Shared: the application holds it, and so does every engine command while it runs, so a
// request still running when the application ends never outlives it.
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

  // The application is ending: engine processes of the request in flight are killed at once,
  // so it answers without waiting out its time-out; no engine process starts from now on.
  // The caller then takes the lock to stop the daemon.
  void close();
  bool closing() const { return closing_.load(); }

  // Watches `child` until the watch is dropped; a child watched after `close` is killed at once.
  ProcessWatch watch(const ChildProcess& child);
  const EngineTimings& timings() const { return config_.timings; }
  void diagnostic(std::string_view line) const;
  bool graphics_card() const;

 private:
  friend class ProcessWatch;
  void unwatch(std::uint64_t id);

  EngineConfig config_;
  std::atomic<bool> closing_{false};
  std::mutex watched_mutex_;
  std::map<std::uint64_t, UniqueFd> watched_;  // guarded by watched_mutex_
  std::uint64_t next_watch_ = 0;               // guarded by watched_mutex_
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  EngineState state_;      // guarded by mutex_
};

// What the engine commands work with: the process's engine state and where their events go.
struct EngineContext {
  EngineCore& core;
  EventSink& events;
};

}  // namespace parlowen::engine
