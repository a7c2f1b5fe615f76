#include "platform/start_windows.hpp"

#include <cstdio>

namespace parlowen {

bool create_windows_and_setup(Shell& shell, const std::vector<WindowSpec>& windows, const HostHandlers& handlers) {
  Result<void> step;
  for (const auto& layout : windows) {
    step = shell.create_window(layout);
    if (!step) break;
  }
  if (step) step = handlers.setup();
  if (step) return true;
  std::fprintf(stderr, "Failed to setup app: %s\n", step.error().c_str());
  return false;
}

}  // namespace parlowen
