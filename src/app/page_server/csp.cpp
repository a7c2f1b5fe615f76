#include "app/page_server/csp.hpp"

#include <cstdlib>
#include <regex>

namespace parlowen {

namespace {
constexpr const char* kPackServer = "https://pack.parlowen.app";
constexpr const char* kWikidataQuery = "https://query.wikidata.org";
constexpr const char* kModelHub = "https://huggingface.co";
constexpr const char* kIpcEndpoint = "http://ipc.localhost";
constexpr const char* kAssetEndpoint = "https://asset.localhost";
constexpr const char* kModelContentVariable = "PARLOWEN_MODEL_HUB_CONTENT";
}  // namespace

std::vector<std::string> model_content_sources(const char* replaced) {
  // Only a loopback origin may stand in: the value becomes part of a header and widens what
  // every page may reach.
  static const std::regex loopback_origin(R"(http://127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}:[0-9]{1,5})");
  if (replaced != nullptr && std::regex_match(replaced, loopback_origin)) return {replaced};
  // The hub answers a request for a large file with a redirect to its content hosts, and a
  // policy holds for every redirect's target: today they are all under hf.co, earlier the
  // one host below.
  return {"https://*.hf.co", "https://cdn-lfs.huggingface.co"};
}

PolicyDirectives base_policy() {
  static const std::vector<std::string> content = model_content_sources(std::getenv(kModelContentVariable));
  std::vector<std::string> connect{"'self'",       "ipc:",         kIpcEndpoint, "http://127.0.0.1:8027",
                                   "ws://127.0.0.1:8027", kPackServer, kWikidataQuery, kModelHub};
  connect.insert(connect.end(), content.begin(), content.end());
  return {
      {"default-src", {"'self'"}},
      {"base-uri", {"'self'"}},
      {"object-src", {"'none'"}},
      // The speech runtime and its WebAssembly are embedded; no script or code comes from a CDN.
      {"script-src", {"'self'", "'unsafe-inline'", "'wasm-unsafe-eval'", "blob:"}},
      {"worker-src", {"'self'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", "asset:", kAssetEndpoint}},
      {"font-src", {"'self'"}},
      {"connect-src", std::move(connect)},
      {"media-src", {"'self'", "blob:"}},
  };
}

std::string policy_text(const PolicyDirectives& directives) {
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name;
    for (const auto& source : sources) text += " " + source;
  }
  return text;
}

void extend_directive(PolicyDirectives& directives, const std::string& name, const std::vector<std::string>& sources) {
  for (auto& [directive, existing] : directives) {
    if (directive == name) {
      existing.insert(existing.end(), sources.begin(), sources.end());
      return;
    }
  }
  directives.emplace_back(name, sources);
}

}  // namespace parlowen
