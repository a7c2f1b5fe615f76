#include "engine/status.hpp"

#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "engine/locate.hpp"
#include "engine/request_files.hpp"
#include "base/text.hpp"

namespace parlowen::engine {

namespace {

std::optional<std::string> as_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path_text(*path);
}

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

EngineStatus read_engine_status(EngineCore& core) {
  EngineStatus status;
  {
    auto guard = core.lock();
    if (!guard.poisoned()) {
      EngineState& state = guard.state();
      status.daemon_live = state.daemon && state.daemon->live();
      if (status.daemon_live) status.gpu_layers = state.gpu_layers;
      status.last_gpu_layers = state.last_gpu_layers;
    }
  }
  const auto cli = find_engine_cli();
  status.cli = as_text(cli);
  const auto named = env_text("PARLOWEN_ENGINE_CLI");
  status.cli_from_environment = cli && named && *cli == std::filesystem::path(*named);
  status.model = as_text(find_model());
  status.judge = as_text(find_judge());
  status.gpu_layers_requested = gpu_layers_to_ask(core.graphics_card());
  status.model_bytes = MODEL_BYTES;
  status.judge_bytes = JUDGE_BYTES;
  return status;
}

Json engine_status_json(const EngineStatus& status) {
  Json json = Json::object();
  json["platformSupported"] = status.platform_supported;
  json["cli"] = or_null(status.cli);
  json["cliFromEnvironment"] = status.cli_from_environment;
  json["model"] = or_null(status.model);
  json["judge"] = or_null(status.judge);
  json["daemonLive"] = status.daemon_live;
  json["gpuLayers"] = or_null(status.gpu_layers);
  json["lastGpuLayers"] = or_null(status.last_gpu_layers);
  json["gpuLayersRequested"] = status.gpu_layers_requested;
  json["modelBytes"] = status.model_bytes;
  json["judgeBytes"] = status.judge_bytes;
  return json;
}

std::string serialize_engine_status(const EngineStatus& status) { return to_json_text(engine_status_json(status)); }

void stop_daemon_locked(EngineCore& core) {
  auto guard = core.lock();
  if (!guard.poisoned()) stop_daemon(guard.state());
}

void shut_down_engine(EngineCore& core) {
  core.close();
  stop_daemon_locked(core);
  // Only the lock holder writes request files, and no one will take the lock again for that.
  remove_request_dir();
}

}  // namespace parlowen::engine
