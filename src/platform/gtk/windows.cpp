// The shell's windows: each a GTK toplevel holding one web view on the shared web context,
// made, shown, hidden and destroyed on the loop thread whichever thread asks.
#include <cstdio>
#include <future>

#include "base/try.hpp"
#include "platform/gtk/folder_chooser.hpp"
#include "platform/gtk/mic_permission.hpp"
#include "platform/gtk/scheme_server.hpp"
#include "platform/gtk/shell_window.hpp"
#include "platform/mic_policy.hpp"
#include "platform/window_background.hpp"

namespace parlowen {

namespace {

// The window and its web view take the colour before anything is drawn, so the first frame
// of a dark profile is dark and not GTK's and WebKit's white.
void start_in_background(GtkWidget* widget, WebKitWebView* view, const std::string& color) {
  GdkRGBA rgba{};
  if (!gdk_rgba_parse(&rgba, color.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  const auto css = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + color + "; }";
  if (!gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) return;
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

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
  TRY(attach_bridge(*window));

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
  if (layout.stored_background) {
    if (auto color = stored_window_background()) start_in_background(widget, window->view, *color);
  }
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));
  g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkShell::on_delete), window.get());
  g_signal_connect(window->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), window.get());
  window->widget = widget;

  const std::string url = std::string(kPageOrigin) + layout.page;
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

Result<GtkShell::Window*> GtkShell::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return failure("window not found");
  return it->second.get();
}

Result<void> GtkShell::window_request(std::string_view label, void (*request)(GtkWindow*)) {
  if (!on_loop_thread()) {
    // Carried to the loop in order; a window gone by then is skipped.
    post([this, name = std::string(label), request] { (void)window_request(name, request); });
    return {};
  }
  request(GTK_WINDOW(TRY(find_window(label))->widget));
  return {};
}

Result<void> GtkShell::install_microphone_policy(std::string_view label) {
  if (!on_loop_thread()) {
    post([this, name = std::string(label)] {
      if (auto installed = install_microphone_policy(name); !installed) {
        report_permission_policy_failure(installed.error());
      }
    });
    return {};
  }
  install_microphone_permission(TRY(find_window(label))->view, permission_request_host(kPageOrigin));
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

}  // namespace parlowen
