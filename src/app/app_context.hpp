#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/embedded_assets.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// Which shell operations the pages of the named windows may call.
struct CapabilityGrant {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

// The whole built-in configuration; fixed when the program is built.
struct AppContext {
  std::string product_name;
  std::string app_version;
  std::string app_identifier;
  std::string package_name;
  std::string package_description;
  std::vector<WindowSpec> windows;
  std::string content_security_policy;
  std::string frontend_dist;
  WindowIcon default_window_icon;
  CapabilityGrant capability;
  const EmbeddedAssets* assets = nullptr;
};

AppContext generate_app_context(const EmbeddedAssets& assets);

// The main window as the configuration describes it.
WindowSpec main_window_spec();

// True when the grant lets a page of `window` call the shell operation `permission`.
bool capability_allows(const CapabilityGrant& grant, std::string_view window, std::string_view permission);

}  // namespace parlowen
