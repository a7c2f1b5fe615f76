#include <array>

#include "engine/commands.hpp"
#include "engine/install_commands.hpp"
#include "lib/dispatcher.hpp"
#include "lib/external_links.hpp"

namespace parlowen {

namespace {

Result<engine::EngineCore*> managed_engine(const App& app, std::string_view command) {
  if (app.engine_core != nullptr) return app.engine_core;
  return failure("state not managed for field `state` on command `" + std::string(command) +
                 "`. You must call `.manage()` before using this command");
}

Answer engine_status(App& app, const Args&, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_status(**core);
}

Answer engine_translate(App& app, const Args& args, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_translate(**core, app.shell, args);
}

Answer engine_embed(App& app, const Args& args, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_embed(**core, args);
}

Answer engine_install(App& app, const Args&, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_install(**core, app.shell);
}

Answer engine_cancel_install(App&, const Args&, const Invocation&) { return engine::engine_cancel_install(); }

Answer engine_ensure_judge(App& app, const Args&, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_ensure_judge(**core, app.shell);
}

Answer engine_uninstall(App& app, const Args&, const Invocation& call) {
  auto core = managed_engine(app, call.command);
  if (!core) return failure(core.error());
  return engine::engine_uninstall(**core);
}

Answer engine_disk_usage(App&, const Args&, const Invocation&) { return engine::engine_disk_usage(); }

}  // namespace

// Commands whose subsystems are not built yet are absent; calls to them answer "not found".
std::span<const Command> command_table() {
  static const std::array table{
      Command{"engine_status", Runs::EventLoop, "", &engine_status},
      Command{"engine_translate", Runs::Task, "translate task failed", &engine_translate},
      Command{"engine_embed", Runs::Task, "embed task failed", &engine_embed},
      Command{"engine_install", Runs::Task, "install task failed", &engine_install, &engine::prepare_engine_install},
      Command{"engine_cancel_install", Runs::EventLoop, "", &engine_cancel_install},
      Command{"engine_ensure_judge", Runs::Task, "checker task failed", &engine_ensure_judge},
      Command{"engine_uninstall", Runs::Task, "uninstall task failed", &engine_uninstall},
      Command{"engine_disk_usage", Runs::EventLoop, "", &engine_disk_usage},
      Command{"open_external", Runs::EventLoop, "", &open_external},
  };
  return table;
}

}  // namespace parlowen
