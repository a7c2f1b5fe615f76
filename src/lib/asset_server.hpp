#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_context.hpp"

namespace parlowen {

// What the shell adds to every HTML answer.
struct PageInjection {
  // Script sources the shell's own injected scripts need, e.g. "'sha256-…'".
  std::vector<std::string> script_sources;
  // A script the shell inlines at the top of <head>; it gets a fresh nonce.
  std::optional<std::string> inline_script;
};

struct AssetResponse {
  std::string path;  // the embedded entry that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;
};

// "/a/b/" → "a/b", percent-decoded; "" and "/" become "index.html".
std::string normalise_asset_path(std::string_view request_path);

std::string content_type_for(std::string_view path);

// Answers a request at the application's origin; unknown paths get the main page.
Result<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path,
                                  const PageInjection& injection = {});

inline constexpr std::string_view kStyleNoncePlaceholder = "__PARLOWEN_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__PARLOWEN_SCRIPT_NONCE__";

}  // namespace parlowen
