#pragma once

#include "app/app.hpp"

namespace parlowen {

inline constexpr int kQuitExitCode = 0;

// Ends the work that would outlive the application: the engine request in flight is cut short,
// the daemon stopped and the request files removed; a running install is cancelled. Blocks
// until the engine lock is free, which the cut-short request gives up at once.
void end_running_work(App& app);

// The application's one way to end, on the event-loop thread (the tray's Quit, a stop signal, the
// end of the test host's input): end_running_work, then the loop ends with kQuitExitCode.
void quit_app(App& app);

}  // namespace parlowen
