#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/invocation.hpp"
#include "platform/call_envelope.hpp"
#include "platform/glib/gobject_ref.hpp"
#include "platform/gtk/hotkeys.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/gtk/tray_host_watch.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// The desktop shell: GTK windows holding WebKitGTK views that share one web context, the
// pages on the "parlowen" URI scheme, commands through a script-message handler with reply.
class GtkShell final : public Shell {
 public:
  static Result<std::unique_ptr<Shell>> create(const ShellConfig& config);
  ~GtkShell() override;

  Result<void> create_window(const WindowSpec& layout) override;
  bool has_window(std::string_view label) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> destroy(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<void> minimize(std::string_view label) override;
  bool wait_until_loaded(std::string_view label, std::chrono::milliseconds limit) override;
  void post(std::function<void()> work) override;
  Result<std::string> clipboard_text() override;
  Result<void> open_url(const std::string& url) override;
  Result<void> register_hotkey(Hotkey key) override;
  Result<void> install_microphone_policy(std::string_view label) override;
  Result<void> create_tray(const TraySpec& tray) override;
  bool tray_shown() override;
  Result<std::vector<MonitorShot>> capture_monitors() override;
  void emit(std::string_view event, const Json& payload) override;
  int run(const HostHandlers& handlers) override;
  void request_exit(int code) override;

  // The host's quit path, on the event-loop thread.
  void request_quit();

 private:
  struct Window;  // shell_window.hpp

  GtkShell(const ShellConfig& config, bool software_compositing);
  bool on_loop_thread() const;

  // The scheme server (scheme_server.cpp): the pages at the application's origin.
  void register_page_scheme();
  void serve_scheme_request(WebKitURISchemeRequest* request);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  // The command bridge (command_bridge.cpp): calls in, answers and events out.
  Result<void> attach_bridge(Window& window);
  void handle_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  // A call once read, on the loop thread; `traced` is given its command's name.
  void dispatch_call(Window& window, Result<CallEnvelope> envelope, Responder respond, std::size_t body_bytes,
                     std::string& traced);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer window);

  // The windows (windows.cpp).
  // The window labelled `label`; it lives until `destroy`, which runs on the loop thread.
  Result<Window*> find_window(std::string_view label);
  Result<void> window_request(std::string_view label, void (*request)(GtkWindow*));
  // Hands the window to the window manager to be moved while the primary button stays down.
  void begin_move_drag(Window& window);
  bool handle_close(const std::string& label);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window);

  const ShellConfig& config_;
  const std::thread::id loop_thread_;
  const std::string invoke_key_;
  const std::string bridge_;
  const std::string bridge_hash_;
  GObjectRef<WebKitWebContext> web_context_;
  std::mutex windows_mutex_;  // guards the map; GTK calls stay on the loop thread
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::condition_variable loaded_wake_;  // with windows_mutex_
  std::unique_ptr<X11Hotkeys> hotkeys_;
  std::unique_ptr<AyatanaTray> tray_;
  std::unique_ptr<TrayHostWatch> tray_host_;
  const HostHandlers* handlers_ = nullptr;
  // The tray is made once a page has painted (or the fallback timer has run out).
  bool painted_ = false;
  std::optional<TraySpec> pending_tray_;
  guint tray_fallback_ = 0;
  Result<void> make_tray(const TraySpec& tray);
  void on_page_painted();
  static gboolean on_tray_fallback(gpointer self);
  int exit_code_ = 0;
  // Asks about the style sheets' font families off the loop thread while the web process
  // starts, so serving the first sheet does not hold up the scripts streamed beside it.
  std::jthread font_lookups_;
};

}  // namespace parlowen
