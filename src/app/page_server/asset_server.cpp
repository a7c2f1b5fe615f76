/*
 * Answers page requests from the embedded asset table. serve_asset normalises the path, picks an
 * entry, unpacks its brotli bytes and then treats the body by content type: style sheets may lose
 * font families, HTML gets nonces and a policy, and the rest goes out as unpacked. For HTML the
 * body and the policy are built together, since a nonce works only when the same value stands in
 * both.
 */
#include "app/page_server/asset_server.hpp"

#include <algorithm>

#include "app/page_server/brotli.hpp"
#include "app/page_server/csp.hpp"
#include "app/page_server/font_stacks.hpp"
#include "base/random.hpp"

namespace parlowen {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as written: "a%20b" gives "a b", while "50%" and
// "%zz" stay unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const EmbeddedAsset* find_entry(const EmbeddedAssets& assets, const std::string& key) {
  for (const auto& entry : assets.entries) {
    if (entry.path == key) return &entry;
  }
  return nullptr;
}

// Replaces every placeholder with one fresh nonce; returns the nonce when any was there.
std::optional<std::string> replace_placeholder(std::string& html, std::string_view placeholder) {
  std::size_t at = html.find(placeholder);
  if (at == std::string::npos) return std::nullopt;
  std::string nonce = random_hex(16);
  while (at != std::string::npos) {
    html.replace(at, placeholder.size(), nonce);
    // The search resumes behind the inserted nonce, so replaced text is not scanned again and
    // every occurrence gets the same value.
    at = html.find(placeholder, at + nonce.size());
  }
  return nonce;
}

// Placed right after the literal "<head>" (6 characters), the script runs before the page's own
// scripts. A head tag with attributes does not match, and the script then goes to the very start.
void insert_head_script(std::string& html, const std::string& script, const std::string& nonce) {
  const std::string tag = "<script nonce=\"" + nonce + "\">" + script + "</script>";
  std::size_t head = html.find("<head>");
  if (head != std::string::npos) {
    html.insert(head + 6, tag);
  } else {
    html.insert(0, tag);
  }
}

}  // namespace

std::string normalise_asset_path(std::string_view request_path) {
  std::string_view path = request_path;
  // The trailing slash goes before decoding and the leading one after it, so an encoded "%2F" at
  // the end survives as part of the name.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) return "index.html";
  return decoded;
}

std::string content_type_for(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".wasm")) return "application/wasm";
  return "application/octet-stream";
}

std::vector<std::string> stylesheet_paths(const EmbeddedAssets& assets) {
  std::vector<std::string> paths;
  for (const EmbeddedAsset& entry : assets.entries) {
    if (content_type_for(entry.path) == "text/css") paths.emplace_back(entry.path);
  }
  return paths;
}

Result<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path,
                                  const PageInjection& injection) {
  const EmbeddedAssets& assets = *context.assets;
  const std::string path = normalise_asset_path(request_path);
  const EmbeddedAsset* entry = nullptr;
  // The first match wins. "/about" tries "/about", "/about.html", "/about/index.html" and last
  // "/index.html", so the lookup fails only when the table lacks the main page.
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    entry = find_entry(assets, key);
    if (entry != nullptr) break;
  }
  if (entry == nullptr) return failure("the embedded pages hold no index.html");

  AssetResponse response;
  response.path = std::string(entry->path);
  // The type follows the entry found, not the request: "/about" answered by "/about.html" must
  // count as HTML to get its policy.
  response.content_type = content_type_for(entry->path);
  response.body = TRY(brotli_decompress(entry->brotli));
  if (response.content_type == "text/css" && injection.font_installed) {
    response.body = keep_installed_fonts(response.body, injection.font_installed);
  }
  // Only HTML goes on from here; other types leave with the policy field untouched.
  if (response.content_type != "text/html") return response;

  std::vector<std::string> script_sources(assets.global_script_hashes.begin(), assets.global_script_hashes.end());
  for (const auto& page : assets.page_script_hashes) {
    if (page.page == entry->path) script_sources.insert(script_sources.end(), page.hashes.begin(), page.hashes.end());
  }
  script_sources.insert(script_sources.end(), injection.script_sources.begin(), injection.script_sources.end());
  std::vector<std::string> style_sources;

  if (auto nonce = replace_placeholder(response.body, kScriptNoncePlaceholder)) {
    script_sources.push_back("'nonce-" + *nonce + "'");
  }
  if (auto nonce = replace_placeholder(response.body, kStyleNoncePlaceholder)) {
    style_sources.push_back("'nonce-" + *nonce + "'");
  }
  // Inserted after both replacements, so placeholder text inside the injected script stays as it
  // is. The script has its own nonce, which also works on pages without a placeholder.
  if (injection.inline_script) {
    std::string nonce = random_hex(16);
    insert_head_script(response.body, *injection.inline_script, nonce);
    script_sources.push_back("'nonce-" + nonce + "'");
  }
  // 'unsafe-inline' stays harmless only while a hash or nonce stands beside it.
  if (script_sources.empty()) script_sources.push_back("'nonce-" + random_hex(16) + "'");

  PolicyDirectives policy = base_policy();
  extend_directive(policy, "script-src", script_sources);
  // A nonce in style-src makes browsers ignore the 'unsafe-inline' of the base policy, so pages
  // without the style placeholder keep their inline styles.
  if (!style_sources.empty()) extend_directive(policy, "style-src", style_sources);
  response.content_security_policy = policy_text(policy);
  return response;
}

}  // namespace parlowen
