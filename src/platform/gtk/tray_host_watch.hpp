#pragma once

#include <gio/gio.h>

#include "platform/glib/gobject_ref.hpp"

namespace parlowen {

// Follows whether the desktop shows tray icons: a StatusNotifier watcher on the session bus
// with a host (a panel or an extension) registered to it. Without one, a tray icon is created
// but never seen. Event-loop thread only.
class TrayHostWatch {
 public:
  TrayHostWatch();
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  // False until the bus has answered, and whenever it has no watcher or the watcher no host.
  bool host_present() const;

 private:
  static void on_proxy_ready(GObject*, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant*, gpointer self);
  static void on_host_read(GObject* proxy, GAsyncResult* result, gpointer self);
  void read_host();

  GObjectRef<GCancellable> cancel_;
  GObjectRef<GDBusProxy> proxy_;
};

}  // namespace parlowen
