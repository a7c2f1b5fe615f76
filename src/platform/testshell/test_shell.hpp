#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "base/unique_fd.hpp"
#include "platform/shell.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace parlowen {

// A shell for tests: the same pages and dispatcher on 127.0.0.1, commands over HTTP POST and
// events over a server-sent event stream, with virtual windows and test-control endpoints.
class TestShell final : public Shell {
 public:
  explicit TestShell(const ShellConfig& config);
  ~TestShell() override;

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
  // Chromium answers its pages' permission requests itself (its launch switches grant or
  // refuse the microphone), so there is nothing of the web view's to install here.
  Result<void> install_microphone_policy(std::string_view) override { return {}; }
  Result<void> create_tray(const TraySpec& tray) override;
  // The test's control endpoint is the tray's panel, so a made tray is always there.
  bool tray_shown() override;
  Result<std::vector<MonitorShot>> capture_monitors() override;
  void emit(std::string_view event, const Json& payload) override;
  int run(const HostHandlers& handlers) override;
  void request_exit(int code) override;

  // Stands in for the desktop's ways of ending (stdin closed, SIGTERM): the host's quit path.
  void request_quit();

 private:
  struct VirtualWindow {
    WindowSpec layout;
    std::string token;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool loaded = false;  // its page's event stream has connected
    int drags = 0;        // presses on a drag region of its page
  };
  struct Subscriber;

  void install_routes();
  bool request_is_local(const httplib::Request& request, httplib::Response& response) const;
  std::string window_for_token(const std::string& token);
  std::string window_url(const VirtualWindow& window) const;
  void serve_invoke(const httplib::Request& request, httplib::Response& response);
  // Answers a call the shell handles itself, or hands it to the loop: then the answer to come.
  std::optional<std::future<Answer>> deliver_call(const httplib::Request& request, httplib::Response& response,
                                                  const std::string& window);
  // Waits until the page's calls numbered below `number` have been handed on or given up;
  // false when the shell ends first. Calls of a page the shell does not serve now (not its own,
  // or one its window has since replaced) do not wait.
  bool wait_for_turn(const std::string& page, std::uint64_t number);
  // The call is handed on or given up: later ones need not wait for it.
  void pass_turn(const std::string& page, std::uint64_t number);
  void serve_events(const httplib::Request& request, httplib::Response& response);
  void serve_asset_request(const httplib::Request& request, httplib::Response& response);
  void serve_control(const httplib::Request& request, httplib::Response& response);
  void serve_screen_control(const Json& body, httplib::Response& response);
  Json windows_json();
  // Ends the loop through the host's quit path when standard input closes or SIGTERM or SIGINT
  // arrives; false when it cannot watch.
  bool start_end_watcher();
  template <class Fn>
  auto on_loop_and_wait(Fn fn) -> decltype(fn());

  const ShellConfig& config_;
  const std::string invoke_key_;
  const std::string control_token_;
  std::unique_ptr<httplib::Server> server_;
  std::thread server_thread_;
  std::thread end_watcher_;
  UniqueFd watcher_stop_;
  int port_ = 0;
  const HostHandlers* handlers_ = nullptr;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable loaded_wake_;
  std::condition_variable turn_wake_;
  struct PageTurns {
    std::string window;                 // the label of the window it was served for
    std::uint64_t next = 0;             // the call whose turn it is
    std::set<std::uint64_t> passed;     // later calls already handed on or given up
  };
  // For each window's page now served, where its calls stand.
  std::map<std::string, PageTurns, std::less<>> page_turns_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, VirtualWindow, std::less<>> windows_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  std::string clipboard_;
  std::vector<Hotkey> hotkeys_;
  std::optional<TraySpec> tray_;
  std::vector<MonitorShot> screen_;  // what the next capture finds
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace parlowen
