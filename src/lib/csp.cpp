#include "lib/csp.hpp"

namespace parlowen {

namespace {
constexpr const char* kPackServer = "https://pack.parlowen.app";
constexpr const char* kWikidataQuery = "https://query.wikidata.org";
constexpr const char* kModelHub = "https://huggingface.co";
constexpr const char* kIpcEndpoint = "http://ipc.localhost";
constexpr const char* kAssetEndpoint = "https://asset.localhost";
}  // namespace

PolicyDirectives base_policy() {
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
      {"connect-src",
       {"'self'", "ipc:", kIpcEndpoint, "http://127.0.0.1:8027", "ws://127.0.0.1:8027", kPackServer, kWikidataQuery,
        kModelHub}},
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
