#include "platform/gtk/tray_host_watch.hpp"

#include <string_view>

#include "platform/glib/glib_owner.hpp"

namespace parlowen {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";

using GVariantOwner = std::unique_ptr<GVariant, GlibFree<g_variant_unref>>;

}  // namespace

TrayHostWatch::TrayHostWatch() : cancel_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
  // The proxy follows the watcher's name as it comes and goes, and loads its properties anew
  // each time it appears.
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kWatcher, kWatcherPath,
                           kWatcher, cancel_.get(), &TrayHostWatch::on_proxy_ready, this);
}

TrayHostWatch::~TrayHostWatch() {
  g_cancellable_cancel(cancel_.get());
  if (proxy_) g_signal_handlers_disconnect_by_data(proxy_.get(), this);
}

void TrayHostWatch::on_proxy_ready(GObject*, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &raw);
  const GErrorOwner error(raw);
  // Cancelled: the watch is gone. Any other failure (no session bus) leaves no tray host.
  if (proxy == nullptr) return;
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->proxy_ = GObjectRef<GDBusProxy>::adopt(proxy);
  g_signal_connect(proxy, "g-signal", G_CALLBACK(&TrayHostWatch::on_signal), watch);
}

void TrayHostWatch::on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant*, gpointer self) {
  // The watcher says when a host comes or goes, but not always through a property change.
  const std::string_view name = signal;
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
    static_cast<TrayHostWatch*>(self)->read_host();
  }
}

void TrayHostWatch::read_host() {
  g_dbus_proxy_call(proxy_.get(), "org.freedesktop.DBus.Properties.Get", g_variant_new("(ss)", kWatcher, kHostProperty),
                    G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), &TrayHostWatch::on_host_read, this);
}

void TrayHostWatch::on_host_read(GObject* proxy, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  const GVariantOwner answer(g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, &raw));
  const GErrorOwner error(raw);
  if (!answer) return;
  GVariant* boxed = nullptr;
  g_variant_get(answer.get(), "(v)", &boxed);
  const GVariantOwner value(boxed);
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    g_dbus_proxy_set_cached_property(static_cast<TrayHostWatch*>(self)->proxy_.get(), kHostProperty, value.get());
  }
}

bool TrayHostWatch::host_present() const {
  if (!proxy_) return false;
  const GCharOwner owner(g_dbus_proxy_get_name_owner(proxy_.get()));
  if (!owner) return false;
  const GVariantOwner registered(g_dbus_proxy_get_cached_property(proxy_.get(), kHostProperty));
  // A watcher that does not tell is one that hosts the icons itself.
  if (!registered || !g_variant_is_of_type(registered.get(), G_VARIANT_TYPE_BOOLEAN)) return true;
  return g_variant_get_boolean(registered.get()) != FALSE;
}

}  // namespace parlowen
