#include "platform/gtk/gtk_shell.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <future>

#include "base/random.hpp"
#include "base/start_trace.hpp"
#include "platform/bridge_script.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/folder_chooser.hpp"
#include "platform/gtk/font_families.hpp"
#include "platform/glib/glib_owner.hpp"
#include "platform/gtk/main_loop_shared.hpp"
#include "platform/gtk/mic_permission.hpp"
#include "platform/mic_policy.hpp"
#include "platform/call_envelope.hpp"
#include "platform/software_compositing.hpp"
#include "platform/opener.hpp"
#include "platform/x11/screen_capture.hpp"
#include "platform/start_windows.hpp"

namespace parlowen {

namespace {

constexpr const char* kScheme = "parlowen";
constexpr const char* kOrigin = "parlowen://localhost/";
constexpr const char* kHandlerName = "parlowen";
// How long the tray waits for a page to report its first paint.
constexpr guint kTrayFallbackSeconds = 5;

// Commands go to the script-message handler; its promise resolves with the answer envelope. The
// key leads on a line of its own, so a call whose JSON cannot be read is still known as ours.
constexpr std::string_view kTransport =
    "(message) => window.webkit.messageHandlers.parlowen.postMessage(message.key + \"\\n\" + JSON.stringify(message))";

// The fixed function that hands an event to the page; event and payload are arguments.
constexpr const char* kEmitFunction =
    "if (window.__PARLOWEN_IPC__) window.__PARLOWEN_IPC__.emit(event, payload);";

std::string sha256_source(const std::string& text) {
  GChecksumOwner checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  const GCharOwner base64(g_base64_encode(digest, length));
  return std::string("'sha256-") + base64.get() + "'";
}

struct PostedWork {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  static_cast<PostedWork*>(data)->work();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

using UserScriptOwner = std::unique_ptr<WebKitUserScript, GlibFree<webkit_user_script_unref>>;

// Safe from any thread and at any time, also after the shell is gone.
void post_to_loop(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new PostedWork{std::move(work)}, &free_posted);
}

gboolean on_stop_signal(gpointer shell) {
  static_cast<GtkShell*>(shell)->request_quit();
  return G_SOURCE_CONTINUE;
}

// A reply handle that may be answered from a posted closure.
struct ReplyHandle {
  WebKitScriptMessageReply* reply;
  explicit ReplyHandle(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  ~ReplyHandle() { webkit_script_message_reply_unref(reply); }
};

// A call's reply and the script context its answer is made in. The command's responder holds
// them and may end on a task thread; released there they would tear down JavaScriptCore state
// under the main thread's feet, so they are let go on the main loop.
struct PendingReply {
  ReplyHandle handle;
  GObjectRef<JSCContext> context;
};

}  // namespace

struct GtkShell::Window {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;  // owned by GTK's toplevel list until gtk_widget_destroy
  WebKitWebView* view = nullptr;
  GObjectRef<WebKitUserContentManager> content;
  bool loaded = false;  // guarded by the shell's windows_mutex_
  // Calls with a wrong key are held unanswered for the life of the window.
  std::vector<std::unique_ptr<ReplyHandle>> unanswered;
};

GtkShell::GtkShell(const ShellConfig& config, bool software_compositing)
    : config_(config),
      loop_thread_(std::this_thread::get_id()),
      invoke_key_(random_hex(32)),
      bridge_(bridge_script(invoke_key_, kTransport, "", software_compositing)),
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

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell->web_context_.get());
  // A secure context is needed for WebCrypto and getUserMedia.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(shell->web_context_.get(), kScheme, &GtkShell::on_scheme_request,
                                         shell.get(), nullptr);
  save_downloads_in_user_folder(shell->web_context_.get());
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

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve_scheme_request(request);
}

void GtkShell::serve_scheme_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  trace_start_step("serve:", path != nullptr ? path : "");
  PageInjection injection;
  injection.script_sources = {bridge_hash_};
  injection.font_installed = &font_family_installed;
  auto asset = config_.serve_asset(path, injection);
  if (!asset) {
    const GErrorOwner error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* body = new std::string(std::move(asset->body));
  const GBytesOwner bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto response = GObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Result<void> GtkShell::create_window(const WindowSpec& layout) {
  if (!on_loop_thread()) {
    post([this, layout] {
      if (auto created = create_window(layout); !created) {
        std::fprintf(stderr, "parlowen: could not create window %s: %s\n", layout.label.c_str(), created.error().c_str());
      }
    });
    return {};
  }
  if (has_window(layout.label)) return failure("a window labelled `" + layout.label + "` already exists");

  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = layout.label;
  window->content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const UserScriptOwner script(webkit_user_script_new(bridge_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(window->content.get(), script.get());
  // One handler per web view, so each call knows the window it came from.
  g_signal_connect(window->content.get(), "script-message-with-reply-received::parlowen",
                   G_CALLBACK(&GtkShell::on_message), window.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(window->content.get(), kHandlerName,
                                                                              nullptr)) {
    return failure("could not register the command bridge");
  }

  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                              "user-content-manager", window->content.get(), nullptr));
  answer_folder_inputs(window->view, window->content.get());
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, layout.title.c_str());
  gtk_window_set_default_size(gtk_window, layout.width, layout.height);
  GdkGeometry hints{};
  int hinted = 0;
  if (layout.min_size) {
    hints.min_width = layout.min_size->first;
    hints.min_height = layout.min_size->second;
    hinted |= GDK_HINT_MIN_SIZE;
  }
  // A position given here is meant exactly (the region picker lies over every monitor): as a
  // user's position, window managers keep it instead of fitting the window onto one monitor.
  if (layout.position) hinted |= GDK_HINT_USER_POS;
  if (hinted != 0) gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, static_cast<GdkWindowHints>(hinted));
  gtk_window_set_resizable(gtk_window, layout.resizable);
  gtk_window_set_decorated(gtk_window, layout.decorated);
  gtk_window_set_keep_above(gtk_window, layout.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, layout.skip_taskbar);
  if (layout.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (layout.position) gtk_window_move(gtk_window, layout.position->x, layout.position->y);
  // Without a title bar there are no buttons to take away, and window managers keep dialogs
  // within one monitor.
  if (layout.decorated && (!layout.minimizable || !layout.maximizable)) {
    gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  const auto& icon = config_.window_icon;
  if (!icon.rgba.empty()) {
    const auto pixbuf = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(gtk_window, pixbuf.get());
  }
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));
  g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkShell::on_delete), window.get());
  g_signal_connect(window->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), window.get());
  window->widget = widget;

  const std::string url = std::string(kOrigin) + layout.page;
  webkit_web_view_load_uri(window->view, url.c_str());
  gtk_widget_show(GTK_WIDGET(window->view));
  if (layout.visible) {
    gtk_widget_show(widget);
    if (layout.focused) gtk_window_present(gtk_window);
  }
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(layout.label, std::move(window));
  return {};
}

bool GtkShell::has_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  return windows_.find(label) != windows_.end();
}

Result<void> GtkShell::window_request(std::string_view label, void (*request)(GtkWindow*)) {
  if (!on_loop_thread()) {
    // Carried to the loop in order; a window gone by then is skipped.
    post([this, name = std::string(label), request] { (void)window_request(name, request); });
    return {};
  }
  GtkWidget* widget = nullptr;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failure("window not found");
    widget = it->second->widget;
  }
  request(GTK_WINDOW(widget));
  return {};
}

Result<void> GtkShell::install_microphone_policy(std::string_view label) {
  if (!on_loop_thread()) {
    post([this, name = std::string(label)] {
      if (auto installed = install_microphone_policy(name); !installed) {
        std::fprintf(stderr, "parlowen: microphone permission policy not installed: %s\n", installed.error().c_str());
      }
    });
    return {};
  }
  WebKitWebView* view = nullptr;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failure("window not found");
    view = it->second->view;
  }
  install_microphone_permission(view, permission_request_host(kOrigin));
  return {};
}

Result<void> GtkShell::show(std::string_view label) {
  return window_request(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
Result<void> GtkShell::hide(std::string_view label) {
  return window_request(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
Result<void> GtkShell::focus(std::string_view label) {
  return window_request(label, [](GtkWindow* w) { gtk_window_present(w); });
}
Result<void> GtkShell::unminimize(std::string_view label) {
  return window_request(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
}
Result<void> GtkShell::minimize(std::string_view label) {
  return window_request(label, [](GtkWindow* w) { gtk_window_iconify(w); });
}

Result<void> GtkShell::destroy(std::string_view label) {
  if (!on_loop_thread()) {
    post([this, name = std::string(label)] { (void)destroy(name); });
    return {};
  }
  std::unique_ptr<Window> window;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return failure("window not found");
    window = std::move(it->second);
    windows_.erase(it);
  }
  g_signal_handlers_disconnect_by_data(window->content.get(), window.get());
  g_signal_handlers_disconnect_by_data(window->view, window.get());
  gtk_widget_destroy(window->widget);
  loaded_wake_.notify_all();
  return {};
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkShell* shell = window->shell;
  {
    std::lock_guard lock(shell->windows_mutex_);
    window->loaded = event == WEBKIT_LOAD_FINISHED;
  }
  shell->loaded_wake_.notify_all();
}

bool GtkShell::wait_until_loaded(std::string_view label, std::chrono::milliseconds limit) {
  std::unique_lock lock(windows_mutex_);
  return loaded_wake_.wait_for(lock, limit, [&] {
    auto it = windows_.find(label);
    return it != windows_.end() && it->second->loaded;
  });
}

Result<bool> GtkShell::is_visible(std::string_view label) {
  if (!on_loop_thread()) {
    // Asked from the capture thread: the answer comes from the loop.
    auto answer = std::make_shared<std::promise<Result<bool>>>();
    auto future = answer->get_future();
    post([this, answer, name = std::string(label)] { answer->set_value(is_visible(name)); });
    return future.get();
  }
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return failure("window not found");
  return static_cast<bool>(gtk_widget_get_visible(it->second->widget));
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

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  return window->shell->handle_close(window->label) ? TRUE : FALSE;
}

bool GtkShell::handle_close(const std::string& label) {
  if (handlers_ != nullptr && handlers_->window_event(label, WindowEvent::CloseRequested) == EventOutcome::PreventDefault) {
    return true;
  }
  (void)destroy(label);
  return true;
}

void GtkShell::begin_move_drag(Window& window) {
  GtkWidget* widget = window.widget;
  GdkWindow* surface = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
  if (surface == nullptr) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  if (pointer == nullptr) return;
  // The press reached us through the page; when the button is already up again (a click), a
  // move begun now would follow the pointer until the next click.
  GdkModifierType buttons{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, x, y, gtk_get_current_event_time());
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->handle_message(*window, value, reply);
  return TRUE;
}

void GtkShell::handle_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text;
  if (jsc_value_is_string(value)) {
    const GCharOwner raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  // "<key>\n<call as JSON>"; a call with another key is kept unanswered for the life of the window.
  const auto line_end = text.find('\n');
  const std::string_view key = std::string_view(text).substr(0, line_end);
  if (line_end == std::string::npos || !constant_time_equal(key, invoke_key_)) {
    window.unanswered.push_back(std::make_unique<ReplyHandle>(reply));
    return;
  }

  auto pending = main_loop_shared(
      new PendingReply{ReplyHandle(reply), GObjectRef<JSCContext>::share(jsc_value_get_context(value))});
  const std::size_t body_bytes = text.size();
  // The command's name, known once the call is read; the trace shows when its reply was posted
  // and when the main loop got to hand it over, the loop's own share of a call's time.
  auto traced = std::make_shared<std::string>();
  Responder respond([pending, body_bytes, traced](const Answer& answer) {
    Json envelope = answer ? Json{{"ok", true}, {"value", *answer}} : Json{{"ok", false}, {"error", answer.error()}};
    trace_start_step("reply-posted:", *traced);
    post_to_loop([pending, body_bytes, traced, text = to_json_text(envelope)]() mutable {
      trace_start_step("reply-run:", *traced);
      auto result = GObjectRef<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(pending->handle.reply, result.get());
      const bool large = body_bytes >= kLargeCallBytes || text.size() >= kLargeCallBytes;
      std::string().swap(text);
      if (large) release_free_memory();
    });
  });
  auto envelope = read_call_envelope(std::string_view(text).substr(line_end + 1));
  if (!envelope) {
    respond(failure(envelope.error()));
    return;
  }
  std::string().swap(text);
  if (envelope->command == kStartWindowDrag) {
    begin_move_drag(window);
    respond(Json(nullptr));
    return;
  }
  if (envelope->command == kPagePainted) {
    respond(Json(nullptr));
    on_page_painted();
    return;
  }
  trace_start_step("invoke:", envelope->command);
  *traced = envelope->command;
  Invocation call;
  call.command = std::move(envelope->command);
  call.window = window.label;
  call.payload = std::move(envelope->payload);
  call.respond = std::move(respond);
  call.body_bytes = body_bytes;
  handlers_->invoke(std::move(call));
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  post([this, name = std::string(event), text = to_json_text(payload)] {
    std::lock_guard lock(windows_mutex_);
    for (auto& [label, window] : windows_) {
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "event", "s", name.c_str());
      g_variant_dict_insert(&arguments, "payload", "s", text.c_str());
      webkit_web_view_call_async_javascript_function(window->view, kEmitFunction, -1,
                                                     g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    }
  });
}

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
