#include <array>

#include "engine/commands.hpp"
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

}  // namespace

// Commands whose subsystems are not built yet are absent; calls to them answer "not found".
std::span<const Command> command_table() {
  static const std::array table{
      Command{"engine_status", Runs::EventLoop, "", &engine_status},
      Command{"engine_translate", Runs::Task, "translate task failed", &engine_translate},
      Command{"engine_embed", Runs::Task, "embed task failed", &engine_embed},
      Command{"open_external", Runs::EventLoop, "", &open_external},
  };
  return table;
}

}  // namespace parlowen
