/*
 * Assembles the built-in configuration: names, the main window, the content security policy, the
 * icon and the permission grant. generate_app_context collects these from the helpers here and
 * from the policy code. capability_allows later answers questions against such a grant. The assets
 * are kept by pointer, so they must outlive the returned context.
 */
#include "app/app_context.hpp"

#include <algorithm>
#include <cmath>

#include "app/page_server/csp.hpp"

namespace parlowen {

namespace {

// A round mark in the brand colour on a transparent ground, 32 × 32 RGBA.
WindowIcon brand_icon() {
  WindowIcon icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
  // Pixel indexes run from 0 to 31, so the middle lies between 15 and 16 and the mark comes out
  // symmetric.
  const double centre = 15.5;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const double distance = std::hypot(x - centre, y - centre);
      // Alpha fades over the last pixel of the radius to smooth the edge: distance 14 or less is
      // opaque, 14.25 gives 0.75 and so alpha 191, and 15 or more is transparent.
      const double coverage = std::clamp(15.0 - distance, 0.0, 1.0);
      auto* pixel = &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)];
      const bool inner = distance < 7.0;
      pixel[0] = inner ? 255 : 37;
      pixel[1] = inner ? 255 : 99;
      pixel[2] = inner ? 255 : 235;
      pixel[3] = static_cast<std::uint8_t>(coverage * 255.0);
    }
  }
  return icon;
}

CapabilityGrant app_capability() {
  CapabilityGrant grant;
  grant.identifier = "app_capability";
  grant.windows = {"main", "ocr", "quick"};
  for (const char* area : {"app", "event", "image", "menu", "path", "resource", "tray", "webview", "window"}) {
    // The area "app" becomes the permission "app:default".
    grant.permissions.push_back(std::string(area) + ":default");
  }
  for (const char* extra : {"window:allow-show", "window:allow-hide", "window:allow-set-focus", "window:allow-unminimize",
                            "clipboard-manager:allow-read-text", "global-shortcut:allow-register",
                            "global-shortcut:allow-unregister", "global-shortcut:allow-is-registered"}) {
    grant.permissions.emplace_back(extra);
  }
  return grant;
}

}  // namespace

WindowSpec main_window_spec() {
  WindowSpec layout;
  layout.label = "main";
  layout.page = "index.html";
  layout.title = "Parlowen";
  layout.width = 980;
  layout.height = 680;
  layout.min_size = std::pair{640, 480};
  layout.stored_background = true;
  return layout;
}

AppContext generate_app_context(const EmbeddedAssets& assets) {
  AppContext context;
  context.product_name = "Parlowen";
  context.app_version = "0.1.0";
  context.app_identifier = "com.parlowen.desktop";
  context.package_name = "parlowen-desktop";
  context.package_description = "Parlowen — on-device translation";
  context.windows = {main_window_spec()};
  context.content_security_policy = policy_text(base_policy());
  context.frontend_dist = "../dist";
  context.default_window_icon = brand_icon();
  context.capability = app_capability();
  context.assets = &assets;
  return context;
}

bool capability_allows(const CapabilityGrant& grant, std::string_view window, std::string_view permission) {
  // Both names must match a list entry exactly; there are no wildcards, and a ":default" entry
  // matches just its own name here.
  if (std::find(grant.windows.begin(), grant.windows.end(), window) == grant.windows.end()) return false;
  return std::find(grant.permissions.begin(), grant.permissions.end(), permission) != grant.permissions.end();
}

}  // namespace parlowen
