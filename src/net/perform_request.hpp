#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/answer.hpp"

namespace parlowen::net {

// One request a page asks the host to make to the product site.
struct NetRequest {
  std::string url;
  std::string method;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

struct NetResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct RelayLimits {
  // For the answer's head, and again for the body counted from the start of reading.
  std::chrono::milliseconds timeout{30000};
  int max_redirects = 10;
};

// The origin itself, or the origin followed by "/": a plain byte comparison, no parsing.
bool origin_allows(std::string_view origin, std::string_view url);

// The blocking request. Redirects are followed only to targets that pass `origin`; any
// other redirect answer goes back to the page as it is.
Result<NetResponse> perform_request(const NetRequest& request, std::string_view origin, std::string_view app_version,
                                    const RelayLimits& limits = {});

}  // namespace parlowen::net
