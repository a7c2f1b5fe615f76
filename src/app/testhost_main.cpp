// The test-only host: the real dispatcher and pages behind the loopback test shell. It runs
// until its standard input closes or it gets SIGTERM or SIGINT, and then ends as Quit does.
#include <csignal>

#include "app/embedded_assets.hpp"
#include "app/run_app.hpp"
#include "platform/testshell/test_shell.hpp"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked before any thread starts, so every thread inherits the mask and the shell reads them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  return parlowen::run_app(
      [](const parlowen::ShellConfig& config) -> parlowen::Result<std::unique_ptr<parlowen::Shell>> {
        return std::make_unique<parlowen::TestShell>(config);
      },
      parlowen::embedded_assets());
}
