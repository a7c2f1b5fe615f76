#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// "/a/b/" → "a/b", percent-decoded; "" and "/" become "index.html".
std::string normalise_asset_path(std::string_view request_path);

std::string content_type_for(std::string_view path);

// The paths of the embedded style sheets.
std::vector<std::string> stylesheet_paths(const EmbeddedAssets& assets);

// Answers a request at the application's origin; unknown paths get the main page.
Result<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path,
                                  const PageInjection& injection = {});

inline constexpr std::string_view kStyleNoncePlaceholder = "__PARLOWEN_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__PARLOWEN_SCRIPT_NONCE__";

}  // namespace parlowen
