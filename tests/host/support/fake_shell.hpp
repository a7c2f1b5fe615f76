#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace parlowen::testing {

// A shell without a display: records window requests, events and opened URLs.
class FakeShell : public Shell {
 public:
  Result<void> create_window(const WindowSpec& layout) override;
  bool has_window(std::string_view label) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> minimize(std::string_view label) override;
  Result<void> destroy(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  bool wait_until_loaded(std::string_view label, std::chrono::milliseconds limit) override;
  void post(std::function<void()> work) override;
  Result<std::string> clipboard_text() override;
  Result<void> open_url(const std::string& url) override;
  Result<void> register_hotkey(Hotkey key) override;
  Result<void> install_microphone_policy(std::string_view label) override;
  Result<void> create_tray(const TraySpec& tray) override;
  bool tray_shown() override { return tray_visible; }
  Result<std::vector<MonitorShot>> capture_monitors() override;
  void emit(std::string_view event, const Json& payload) override;
  int run(const HostHandlers& handlers) override;
  void request_exit(int code) override;

  std::vector<std::string> requests() const;
  std::vector<std::string> opened() const;

  std::vector<std::string> windows;
  std::string failing_request;  // e.g. "hide main": answered with a failure
  std::string open_failure;     // the opener's failure text, when set
  std::string clipboard = "";   // what clipboard_text gives
  std::string clipboard_failure;  // its failure text instead, when set
  std::vector<std::string> visible_windows;
  bool tray_visible = true;  // what tray_shown gives
  // What capture_monitors gives.
  Result<std::vector<MonitorShot>> monitors = std::vector<MonitorShot>{};

 private:
  Result<void> record(std::string request);
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> opened_;
};

}  // namespace parlowen::testing
