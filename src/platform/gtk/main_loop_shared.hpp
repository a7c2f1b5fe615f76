#pragma once

#include <glib.h>

#include <memory>

namespace parlowen {

// Shares an object that may only be released on the thread running GLib's default main
// context (WebKit and JavaScriptCore objects). Copies may travel to and end on other threads:
// when the last one ends off that thread, the release is posted to the main loop instead.
template <class T>
std::shared_ptr<T> main_loop_shared(T* object) {
  return std::shared_ptr<T>(object, [](T* owned) {
    if (g_main_context_is_owner(g_main_context_default())) {
      delete owned;
      return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          delete static_cast<T*>(data);
          return G_SOURCE_REMOVE;
        },
        owned, nullptr);
  });
}

}  // namespace parlowen
