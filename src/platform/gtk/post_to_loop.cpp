#include "platform/gtk/post_to_loop.hpp"

#include <glib.h>

namespace parlowen {

namespace {

struct PostedWork {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  static_cast<PostedWork*>(data)->work();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

}  // namespace

void post_to_loop(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new PostedWork{std::move(work)}, &free_posted);
}

}  // namespace parlowen
