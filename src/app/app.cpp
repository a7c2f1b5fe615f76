/*
 * Builds the context an area's commands take and calls the command with it. The overload is chosen
 * by the std::function type that bind_command passes, so a new context type needs an overload
 * here. The engine, recognition and picture overloads answer not_managed instead of running the
 * command when a pointer they need is null.
 */
#include "app/app.hpp"

#include <string>

namespace parlowen {

namespace {

std::string not_managed(const Args& args) {
  return "state not managed for field `state` on command `" + std::string(args.command()) +
         "`. You must call `.manage()` before using this command";
}

}  // namespace

Answer run_in_context(App& app, const Args&, const std::function<Answer(Shell&)>& run) { return run(app.shell); }

Answer run_in_context(App& app, const Args& args, const std::function<Answer(engine::EngineContext)>& run) {
  if (app.engine_core == nullptr) return failure(not_managed(args));
  // Held until the command ends, whatever happens to the application meanwhile.
  const std::shared_ptr<engine::EngineCore> core = app.engine_core;
  return run({*core, app.shell});
}

std::optional<ocr::OcrContext> ocr_context(App& app) {
  // Both pointers are dereferenced on the next line, so one missing member is enough to give no
  // context.
  if (app.ocr_state == nullptr || app.pictures == nullptr) return std::nullopt;
  return ocr::OcrContext{app.shell, *app.pictures, *app.ocr_state, app.runtime()};
}

Answer run_in_context(App& app, const Args& args, const std::function<Answer(ocr::OcrContext)>& run) {
  auto context = ocr_context(app);
  if (!context) return failure(not_managed(args));
  return run(*context);
}

Answer run_in_context(App& app, const Args& args, const std::function<Answer(Pictures&)>& run) {
  if (app.pictures == nullptr) return failure(not_managed(args));
  return run(*app.pictures);
}

Answer run_in_context(App& app, const Args&, const std::function<Answer(net::NetContext)>& run) {
  // The secrets pointer is passed on unchecked, null included.
  return run({app.secrets, app.context.app_version});
}

}  // namespace parlowen
