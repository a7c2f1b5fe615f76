#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine_core.hpp"
#include "base/json.hpp"

namespace parlowen::engine {

struct EngineStatus {
  bool platform_supported = true;
  std::optional<std::string> cli;
  // The engine is the one PARLOWEN_ENGINE_CLI names, not a pack installed in the profile.
  bool cli_from_environment = false;
  std::optional<std::string> model;
  std::optional<std::string> judge;
  bool daemon_live = false;
  std::optional<std::uint32_t> gpu_layers;
  std::optional<std::uint32_t> last_gpu_layers;
  std::uint32_t gpu_layers_requested = 0;
  std::uint64_t model_bytes = 0;
  std::uint64_t judge_bytes = 0;
};

// Reads the daemon fields under the lock, then locates the files without it. Never fails.
EngineStatus read_engine_status(EngineCore& core);

Json engine_status_json(const EngineStatus& status);
std::string serialize_engine_status(const EngineStatus& status);

// Stops the daemon under the lock, unless the lock is poisoned. Never fails.
void stop_daemon_locked(EngineCore& core);

// The end of the application: cuts short the engine request in flight (its engine processes are
// killed and it answers at once), waits for it to let go of the lock, stops the daemon and
// removes the request folder. No engine process starts afterwards. Never fails.
void shut_down_engine(EngineCore& core);

}  // namespace parlowen::engine
