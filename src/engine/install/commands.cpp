#include "engine/install/commands.hpp"

#include "engine/install/disk_usage.hpp"
#include "engine/install/install.hpp"
#include "engine/install/cancel.hpp"
#include "engine/install/judge_download.hpp"
#include "engine/locate.hpp"
#include "engine/install/uninstall.hpp"

namespace parlowen::engine {

void prepare_engine_install() { clear_install_cancel(); }

Answer engine_install(EngineContext context, const Args&) {
  return engine_status_json(TRY(run_install(context.events, context.core)));
}

Answer engine_cancel_install(const Args&) {
  request_install_cancel();
  return Json(nullptr);
}

Answer engine_ensure_judge(EngineContext context, const Args&) {
  return engine_status_json(TRY(run_ensure_judge(context.events, context.core)));
}

Answer engine_uninstall(EngineContext context, const Args&) {
  return Json(TRY(remove_engine_files(context.core)));
}

Answer engine_disk_usage(const Args&) { return disk_usage_json(read_disk_usage(engine_dir())); }

}  // namespace parlowen::engine
