/*
 * Creates the windows in list order up to the first failure and runs setup only if none failed; an
 * empty list goes straight to setup, and both trace steps are recorded either way.
 */
#include "platform/start_windows.hpp"

#include <cstdio>

#include "base/start_trace.hpp"

namespace parlowen {

bool create_windows_and_setup(Shell& shell, const std::vector<WindowSpec>& windows, const HostHandlers& handlers) {
  Result<void> step;
  for (const auto& layout : windows) {
    step = shell.create_window(layout);
    if (!step) break;
  }
  trace_start_step("windows");
  if (step) step = handlers.setup();
  trace_start_step("setup");
  if (step) return true;
  std::fprintf(stderr, "Failed to setup app: %s\n", step.error().c_str());
  return false;
}

}  // namespace parlowen
