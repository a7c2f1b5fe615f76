#pragma once

#include <functional>

namespace parlowen {

// Runs `work` on GLib's default main loop later. Safe from any thread and at any time, also
// after the shell is gone.
void post_to_loop(std::function<void()> work);

}  // namespace parlowen
