#pragma once

#include <string_view>

#include "platform/shell.hpp"

namespace parlowen {

// Turns a close request of `main` or `quick` into hiding it, so its page keeps its state; the
// main window is minimised instead while no tray icon can be seen to bring it back.
EventOutcome hide_on_close(Shell& shell, std::string_view label, WindowEvent event);

}  // namespace parlowen
