#pragma once

#include <vector>

#include "platform/shell.hpp"

namespace parlowen {

// What every shell does once its loop is ready: create the configured windows, then run the
// setup step. False after printing "Failed to setup app: …" when either fails.
bool create_windows_and_setup(Shell& shell, const std::vector<WindowSpec>& windows, const HostHandlers& handlers);

}  // namespace parlowen
