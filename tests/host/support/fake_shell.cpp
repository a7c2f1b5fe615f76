/*
 * Answers shell calls in host tests without a display, turning window, hotkey, tray and event
 * calls into lines of text. Those lines go through record, which keeps them under the mutex and
 * can refuse one. Tests set the public fields to choose answers, then read copies of the kept
 * lines and opened URLs.
 */
#include "host/support/fake_shell.hpp"

#include <algorithm>

namespace parlowen::testing {

Result<void> FakeShell::record(std::string request) {
  std::lock_guard lock(mutex_);
  // Kept before the check, so a refused request still shows in requests(): with failing_request
  // "hide main", hide("main") fails yet is listed.
  requests_.push_back(request);
  if (request == failing_request) return failure("the platform refused " + request);
  return {};
}

Result<void> FakeShell::create_window(const WindowSpec& layout) {
  // A refused creation returns here, so has_window does not report the label.
  if (auto created = record("create " + layout.label); !created) return created;
  windows.push_back(layout.label);
  return {};
}
bool FakeShell::has_window(std::string_view label) {
  return std::find(windows.begin(), windows.end(), label) != windows.end();
}
Result<void> FakeShell::show(std::string_view label) { return record("show " + std::string(label)); }
Result<void> FakeShell::hide(std::string_view label) { return record("hide " + std::string(label)); }
Result<void> FakeShell::focus(std::string_view label) { return record("focus " + std::string(label)); }
Result<void> FakeShell::unminimize(std::string_view label) { return record("unminimize " + std::string(label)); }
Result<void> FakeShell::minimize(std::string_view label) { return record("minimize " + std::string(label)); }
Result<void> FakeShell::destroy(std::string_view label) {
  if (auto destroyed = record("destroy " + std::string(label)); !destroyed) return destroyed;
  // Removes every entry equal to the label; destroying an unknown label still succeeds.
  std::erase(windows, std::string(label));
  return {};
}
// Runs the work on the calling thread before returning, with the mutex free, so the work may call
// the shell again.
void FakeShell::post(std::function<void()> work) { work(); }
Result<bool> FakeShell::is_visible(std::string_view label) {
  // Visibility needs the label in both lists; show and hide do not touch visible_windows.
  if (!has_window(label)) return failure("window not found");
  return std::find(visible_windows.begin(), visible_windows.end(), label) != visible_windows.end();
}
// Answers at once whatever the limit; the record result is dropped, so failing_request cannot
// change the answer.
bool FakeShell::wait_until_loaded(std::string_view label, std::chrono::milliseconds) {
  (void)record("wait loaded " + std::string(label));
  return has_window(label);
}
Result<std::string> FakeShell::clipboard_text() {
  if (!clipboard_failure.empty()) return failure(clipboard_failure);
  return clipboard;
}
Result<void> FakeShell::register_hotkey(Hotkey key) {
  return record(key == Hotkey::Translate ? "hotkey translate" : "hotkey scan");
}
Result<void> FakeShell::install_microphone_policy(std::string_view label) {
  return record("microphone policy " + std::string(label));
}
Result<void> FakeShell::create_tray(const TraySpec& tray) {
  std::string items;
  // An item with id "quit" and text "Quit" adds " quit=Quit"; " icon" follows the items only when
  // the icon has pixels.
  for (const auto& item : tray.items) items += " " + item.id + "=" + item.text;
  return record("tray " + tray.id + " \"" + tray.tooltip + "\"" + items + (tray.icon.pixels.empty() ? "" : " icon"));
}
Result<std::vector<MonitorShot>> FakeShell::capture_monitors() {
  (void)record("capture");
  return monitors;
}
Result<void> FakeShell::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  // Kept even when open_failure is set, and in opened_ rather than requests_.
  opened_.push_back(url);
  if (!open_failure.empty()) return failure(open_failure);
  return {};
}
void FakeShell::emit(std::string_view event, const Json& payload) {
  (void)record("emit " + std::string(event) + " " + to_json_text(payload));
}
// Returns at once without calling a handler.
int FakeShell::run(const HostHandlers&) { return 0; }
void FakeShell::request_exit(int code) { (void)record("exit " + std::to_string(code)); }

std::vector<std::string> FakeShell::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}
std::vector<std::string> FakeShell::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace parlowen::testing
