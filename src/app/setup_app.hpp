#pragma once

#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "app/quit_app.hpp"

namespace parlowen {

// The start-up step once `main` exists: the idle watchdog, both hotkeys, the tray. Any
// failure after the watchdog stops the start. The watchdog runs in `watchdog`, whose owner
// ends it (stop, then join) before the engine state goes.
Result<void> setup_app(App& app, std::jthread& watchdog);

void on_tray_menu_event(App& app, std::string_view item_id);

// Both hotkeys arrive here: the scan key starts a scan, the translate key the popup.
void handle_shortcut(App& app, Hotkey key);

}  // namespace parlowen
