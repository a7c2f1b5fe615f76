#pragma once

#include <string_view>

#include "platform/shell.hpp"

namespace parlowen {

// Turns a close request of `main` or `quick` into hiding it, so its page keeps its state.
EventOutcome hide_on_close(Shell& shell, std::string_view label, WindowEvent event);

// Shows, restores and focuses the main window; every request is sent, failures are ignored.
void show_main_window(Shell& shell);

}  // namespace parlowen
