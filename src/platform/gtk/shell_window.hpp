#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/glib/gobject_ref.hpp"
#include "platform/gtk/command_bridge.hpp"
#include "platform/gtk/gtk_shell.hpp"

namespace parlowen {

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

}  // namespace parlowen
