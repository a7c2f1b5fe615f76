/*
 * Stops the install and engine work first, and only then asks the shell to end its loop.
 */
#include "app/quit_app.hpp"

#include "engine/install/cancel.hpp"
#include "engine/status.hpp"

namespace parlowen {

void end_running_work(App& app) {
  engine::request_install_cancel();
  if (app.engine_core) engine::shut_down_engine(*app.engine_core);
}

void quit_app(App& app) {
  end_running_work(app);
  app.shell.request_exit(kQuitExitCode);
}

}  // namespace parlowen
