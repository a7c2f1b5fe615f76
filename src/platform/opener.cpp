#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/glib/glib_owner.hpp"

namespace parlowen {

Result<void> system_open_url(const std::string& url) {
  GError* raw_error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
  const GErrorOwner error(raw_error);
  if (launched) return {};
  return failure(error ? error->message : "the URL could not be opened");
}

}  // namespace parlowen
