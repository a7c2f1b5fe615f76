#include "platform/mic_policy.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace parlowen {

std::string permission_request_host(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string_view rest = uri.substr(scheme_end + 3);
  rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  rest = rest.substr(0, std::min(rest.find(':'), rest.size()));
  std::string host(rest);
  std::transform(host.begin(), host.end(), host.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return host;
}

bool microphone_request_allowed(std::string_view uri, std::span<const std::string> allowed) {
  const std::string host = permission_request_host(uri);
  if (host.empty()) return false;
  return std::find(allowed.begin(), allowed.end(), host) != allowed.end();
}

void report_permission_policy_failure(std::string_view reason) {
  const std::string line = "parlowen: could not install webview permission policy: " + std::string(reason) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace parlowen
