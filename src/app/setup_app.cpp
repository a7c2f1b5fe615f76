/*
 * Connects the application to the desktop at start-up and handles what comes back from it.
 * setup_app registers the hotkeys and builds the tray; their later events reach handle_shortcut
 * and on_tray_menu_event, which compares the item ids set here.
 */
#include "app/setup_app.hpp"

#include <stop_token>

#include "engine/idle_watchdog.hpp"
#include "engine/status.hpp"
#include "platform/mic_policy.hpp"
#include "ocr/scan.hpp"
#include "quick/popup.hpp"

namespace parlowen {

Result<void> setup_app(App& app, std::jthread& watchdog) {
  // Voice input works without the policy (the web view then asks the user), so start-up goes on.
  if (app.shell.has_window("main")) {
    if (auto policy = app.shell.install_microphone_policy("main"); !policy) {
      report_permission_policy_failure(policy.error());
    }
  }
  if (app.engine_core != nullptr) {
    try {
      // The thread holds its own reference to the engine core, and the jthread passes in the stop
      // token that its owner uses to end it.
      watchdog = std::jthread([core = app.engine_core](std::stop_token stop) { engine::idle_watchdog(*core, stop); });
    } catch (const std::system_error& error) {
      return failure(std::string("could not start the idle watchdog: ") + error.what());
    }
  }
  for (Hotkey key : {Hotkey::Translate, Hotkey::Scan}) {
    // The first refusal ends the set-up, so neither the remaining hotkey nor the tray is created.
    if (auto registered = app.shell.register_hotkey(key); !registered) return registered;
  }
  TraySpec tray;
  tray.id = "main-tray";
  tray.tooltip = app.context.product_name;
  tray.items = {{"show", "Show Parlowen"}, {"quit", "Quit"}};
  const auto& icon = app.context.default_window_icon;
  // Without pixels the tray's icon is left unset.
  if (!icon.rgba.empty()) {
    tray.icon = RgbaImage{static_cast<std::uint32_t>(icon.width), static_cast<std::uint32_t>(icon.height), icon.rgba};
  }
  return app.shell.create_tray(tray);
}

void on_tray_menu_event(App& app, std::string_view item_id) {
  if (item_id == "show") {
    show_main_window(app.shell);
  } else if (item_id == "quit") {
    quit_app(app);
  }
}

void handle_shortcut(App& app, Hotkey key) {
  if (key == Hotkey::Scan) {
    if (auto context = ocr_context(app)) ocr::start_capture(*context);
    return;
  }
  quick::show_quick_popup(app.shell, app.runtime());
}

}  // namespace parlowen
