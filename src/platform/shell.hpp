#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/answer.hpp"
#include "base/event_sink.hpp"
#include "base/invocation.hpp"
#include "base/json.hpp"
#include "platform/rgba_image.hpp"

namespace parlowen {

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// How a labelled window is built. Sizes are logical pixels.
struct WindowSpec {
  std::string label;
  std::string page;  // path at the application's origin, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  std::optional<WindowRect> position;
  bool centered = false;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  bool focused = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool minimizable = true;
  bool maximizable = true;
  // Starts in the background its page last reported (window_background.hpp), not a light blank.
  bool stored_background = false;
};

// One monitor as the capture found it: its position in the desktop's unscaled coordinates,
// its scale factor and its pixels at their physical size.
struct MonitorShot {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float scale = 1.0f;
  RgbaImage image;
};

// The two system-wide keys of the application.
enum class Hotkey { Translate, Scan };

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  RgbaImage icon;  // no icon when empty
};

enum class WindowEvent { CloseRequested, Destroyed, Focused, Unfocused };

// What the window-event handler decides about the event it was given.
enum class EventOutcome { Proceed, PreventDefault };

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the shell adds to every HTML answer.
struct PageInjection {
  // Script sources the shell's own injected scripts need, e.g. "'sha256-…'".
  std::vector<std::string> script_sources;
  // A script the shell inlines at the top of <head>; it gets a fresh nonce.
  std::optional<std::string> inline_script;
  // When set, style sheets name only the font families it accepts (see app/page_server/font_stacks.hpp).
  std::function<bool(std::string_view family)> font_installed;
};

struct AssetResponse {
  std::string path;  // the embedded entry that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;
};

// What a shell is built from: the application's identity, its windows and its pages.
struct ShellConfig {
  std::string app_identifier;  // names the folders of the pages' storage
  std::vector<WindowSpec> windows;
  WindowIcon window_icon;
  // Answers a request at the application's origin.
  std::function<Result<AssetResponse>(std::string_view request_path, const PageInjection& injection)> serve_asset;
  // The style sheets among the pages, so a shell that rewrites them can prepare that ahead.
  std::vector<std::string> stylesheets;
};

// The operating system's protected per-user store, one secret under each name. Calls block
// (the store may be a D-Bus service), so they belong on worker threads.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing stored reads as no value, not as a failure.
  virtual Result<std::optional<std::string>> read(std::string_view name) = 0;
  virtual Result<void> write(std::string_view name, std::string_view secret) = 0;
  // Removing what is not there succeeds.
  virtual Result<void> remove(std::string_view name) = 0;
};

// What the host gives the shell to call back into it; all run on the event-loop thread.
struct HostHandlers {
  std::function<void(Invocation)> invoke;
  std::function<EventOutcome(std::string_view label, WindowEvent event)> window_event;
  std::function<Result<void>()> setup;
  // A registered hotkey was pressed; a held key is reported once.
  std::function<void(Hotkey)> hotkey;
  std::function<void(std::string_view item_id)> tray_menu;
  // The application's one way to end: stop what runs, then end the loop with 0.
  std::function<void()> quit;
};

// The desktop seam: windows, events, the event loop, clipboard, the URL opener, hotkeys, the
// tray and screen capture.
// Window requests may be made from any thread; implementations carry them to the event loop.
// The desktop services past the windows answer "not available" unless a shell offers them.
class Shell : public EventSink {
 public:
  ~Shell() override = default;

  virtual Result<void> create_window(const WindowSpec& layout) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  virtual Result<void> unminimize(std::string_view label) = 0;
  virtual Result<void> destroy(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) { return unavailable("window visibility", label); }
  virtual Result<void> minimize(std::string_view label) { return unavailable("minimising windows", label); }

  // Waits, off the event-loop thread, until the page of `label` has loaded (its scripts ran
  // and subscribed); false when the window is gone or `limit` passed first.
  virtual bool wait_until_loaded(std::string_view label, std::chrono::milliseconds limit) {
    (void)label, (void)limit;
    return false;
  }

  // Runs `work` on the event-loop thread later; never waits.
  virtual void post(std::function<void()> work) = 0;

  virtual Result<std::string> clipboard_text() = 0;
  virtual Result<void> open_url(const std::string& url) = 0;

  // Takes `key` system-wide for this process; fails when another program holds it.
  virtual Result<void> register_hotkey(Hotkey key) {
    (void)key;
    return unavailable("global hotkeys");
  }
  // Answers the microphone requests of window `label`'s pages: allowed at once from the
  // application's own local hosts, otherwise left to the web view.
  virtual Result<void> install_microphone_policy(std::string_view label) {
    return unavailable("the microphone permission policy", label);
  }
  virtual Result<void> create_tray(const TraySpec& tray) {
    (void)tray;
    return unavailable("the tray");
  }
  // Whether the tray's icon is there for the user to click: made, and on a desktop that shows
  // tray icons. Event-loop thread.
  virtual bool tray_shown() { return false; }

  // Photographs every monitor; any thread.
  virtual Result<std::vector<MonitorShot>> capture_monitors() { return unavailable("screen capture"); }

  // Creates the configured windows, runs the setup step, then the event loop until an
  // exit is requested; returns the exit code. A failed start returns non-zero.
  virtual int run(const HostHandlers& handlers) = 0;

  // Ends the event loop; `run` then returns `code`.
  virtual void request_exit(int code) = 0;

 protected:
  // What a shell without a desktop service answers for it.
  static tl::unexpected<std::string> unavailable(std::string_view service, std::string_view label = {}) {
    std::string message = std::string(service) + " is not available in this shell";
    if (!label.empty()) message += " (window " + std::string(label) + ")";
    return failure(std::move(message));
  }
};

// Shows, restores and focuses the main window; every request is sent, failures are ignored.
void show_main_window(Shell& shell);

}  // namespace parlowen
