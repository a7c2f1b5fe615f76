// The desktop shell's making, its loop and the desktop services past the windows: hotkeys, the
// tray, capture, clipboard and opener. The scheme server, the command bridge and the windows
// have files of their own.
#include "platform/gtk/gtk_shell.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

#include "base/random.hpp"
#include "base/start_trace.hpp"
#include "base/try.hpp"
#include "platform/glib/glib_owner.hpp"
#include "platform/gtk/command_bridge.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/font_families.hpp"
#include "platform/gtk/post_to_loop.hpp"
#include "platform/gtk/shell_window.hpp"
#include "platform/opener.hpp"
#include "platform/software_compositing.hpp"
#include "platform/start_windows.hpp"
#include "platform/x11/screen_capture.hpp"

namespace parlowen {

namespace {

// How long the tray waits for a page to report its first paint.
constexpr guint kTrayFallbackSeconds = 5;

gboolean on_stop_signal(gpointer shell) {
  static_cast<GtkShell*>(shell)->request_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkShell::GtkShell(const ShellConfig& config, bool software_compositing)
    : config_(config),
      loop_thread_(std::this_thread::get_id()),
      invoke_key_(random_hex(32)),
      bridge_(gtk_bridge_script(invoke_key_, software_compositing)),
      bridge_hash_(sha256_source(bridge_)) {}

Result<std::unique_ptr<Shell>> GtkShell::create(const ShellConfig& config) {
  const bool software_compositing = composites_in_software();
  // First: it sets the environment the web processes inherit, before GTK starts its threads.
  (void)paint_layers_on_processor(software_compositing, usable_cores());
  if (!gtk_init_check(nullptr, nullptr)) return failure("cannot open the display");
  std::unique_ptr<GtkShell> shell(new GtkShell(config, software_compositing));
  // The answers are kept for the life of the process; the sheets themselves are served anew.
  shell->font_lookups_ = std::jthread([&config] {
    PageInjection injection;
    injection.font_installed = &font_family_installed;
    for (const std::string& path : config.stylesheets) {
      // A sheet that cannot be served fails again, and is reported, when a page asks for it.
      (void)config.serve_asset(path, injection);
    }
  });

  // One persistent store for every window, so the popup shares the main window's storage
  // and local storage and IndexedDB survive a restart.
  const GCharOwner data(g_build_filename(g_get_user_data_dir(), config.app_identifier.c_str(), nullptr));
  const GCharOwner cache(g_build_filename(g_get_user_cache_dir(), config.app_identifier.c_str(), nullptr));
  // Quotas large enough for the speech models and voices the pages keep (up to about 1 GB
  // for the larger speech model alone).
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), "origin-storage-ratio", 0.5,
      "total-storage-ratio", 0.8, nullptr));
  shell->web_context_ =
      GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));

  shell->register_page_scheme();
  save_downloads_in_user_folder(shell->web_context_.get(), *shell);
  return std::unique_ptr<Shell>(std::move(shell));
}

GtkShell::~GtkShell() {
  std::lock_guard lock(windows_mutex_);
  for (auto& [label, window] : windows_) {
    if (window->widget != nullptr) gtk_widget_destroy(window->widget);
  }
}

bool GtkShell::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void GtkShell::post(std::function<void()> work) { post_to_loop(std::move(work)); }

void GtkShell::request_quit() {
  if (handlers_ != nullptr && handlers_->quit) {
    handlers_->quit();
  } else {
    request_exit(0);
  }
}

Result<void> GtkShell::register_hotkey(Hotkey key) {
  if (!hotkeys_) {
    hotkeys_ = std::make_unique<X11Hotkeys>([this](Hotkey pressed) {
      if (handlers_ != nullptr && handlers_->hotkey) handlers_->hotkey(pressed);
    });
  }
  return hotkeys_->grab(key);
}

Result<void> GtkShell::create_tray(const TraySpec& tray) {
  // Asked now, so the answer is there by the time a window is closed.
  if (!tray_host_) tray_host_ = std::make_unique<TrayHostWatch>();
  // Making the indicator holds this loop, which serves the main page and shows its frames, for
  // longer than the page takes to paint; so it waits for the first painted page (or, for a
  // page that never says so, a while).
  if (!painted_) {
    pending_tray_ = tray;
    if (tray_fallback_ == 0) {
      tray_fallback_ = g_timeout_add_seconds(kTrayFallbackSeconds, &GtkShell::on_tray_fallback, this);
    }
    return {};
  }
  return make_tray(tray);
}

bool GtkShell::tray_shown() { return tray_ && tray_host_ && tray_host_->host_present(); }

Result<void> GtkShell::make_tray(const TraySpec& tray) {
  tray_ = TRY(AyatanaTray::create(tray, [this](std::string_view id) {
    if (handlers_ != nullptr && handlers_->tray_menu) handlers_->tray_menu(id);
  }));
  trace_start_step("tray");
  return {};
}

void GtkShell::on_page_painted() {
  if (painted_) return;
  painted_ = true;
  if (tray_fallback_ != 0) {
    g_source_remove(tray_fallback_);
    tray_fallback_ = 0;
  }
  if (!pending_tray_) return;
  const TraySpec tray = std::move(*pending_tray_);
  pending_tray_.reset();
  // The start-up ends as a tray refused during the setup step would have ended it.
  if (auto made = make_tray(tray); !made) {
    std::fprintf(stderr, "Failed to setup app: %s\n", made.error().c_str());
    request_exit(1);
  }
}

gboolean GtkShell::on_tray_fallback(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  shell->tray_fallback_ = 0;
  shell->on_page_painted();
  return G_SOURCE_REMOVE;
}

Result<std::vector<MonitorShot>> GtkShell::capture_monitors() { return x11::capture_monitors(); }

Result<std::string> GtkShell::clipboard_text() {
  if (!on_loop_thread()) return failure("the clipboard can be read only on the event loop");
  const GCharOwner text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
  if (!text) return failure("the clipboard holds no text");
  return std::string(text.get());
}

Result<void> GtkShell::open_url(const std::string& url) { return system_open_url(url); }

int GtkShell::run(const HostHandlers& handlers) {
  handlers_ = &handlers;
  // A session's end or a terminal's Ctrl+C ends the application as Quit does.
  const guint term = g_unix_signal_add(SIGTERM, &on_stop_signal, this);
  const guint interrupt = g_unix_signal_add(SIGINT, &on_stop_signal, this);
  int code = 1;
  if (create_windows_and_setup(*this, config_.windows, handlers)) {
    gtk_main();
    code = exit_code_;
  }
  g_source_remove(term);
  g_source_remove(interrupt);
  if (tray_fallback_ != 0) g_source_remove(tray_fallback_);
  return code;
}

void GtkShell::request_exit(int code) {
  post([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

}  // namespace parlowen
