// The desktop application: the host on the GTK/WebKitGTK shell.
#include <csignal>

#include "app/embedded_assets.hpp"
#include "app/run_app.hpp"
#include "platform/gtk/gtk_shell.hpp"

int main() {
  // A write to a dead child's pipe must fail with EPIPE, not end the application.
  std::signal(SIGPIPE, SIG_IGN);
  return parlowen::run_app(&parlowen::GtkShell::create, parlowen::embedded_assets());
}
