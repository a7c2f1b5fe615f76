#include "platform/opener.hpp"

#include <gio/gio.h>

namespace parlowen {

Result<void> system_open_url(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "the URL could not be opened";
  g_clear_error(&error);
  return failure(message);
}

}  // namespace parlowen
