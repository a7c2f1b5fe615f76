#pragma once

#include <string_view>

#include "app/app.hpp"
#include "app/quit_app.hpp"

namespace parlowen {

// The start-up step once `main` exists: the idle watchdog, both hotkeys, the tray. Any
// failure after the watchdog stops the start.
Result<void> setup_app(App& app);

void on_tray_menu_event(App& app, std::string_view item_id);

// Both hotkeys arrive here: the scan key starts a scan, the translate key the popup.
void handle_shortcut(App& app, Hotkey key);

}  // namespace parlowen
