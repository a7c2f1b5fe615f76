#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "base/answer.hpp"

namespace parlowen {

// The head of the final response, after every redirect.
struct ResponseHead {
  long status = 0;
  std::optional<std::string> content_type;      // the raw header value
  std::optional<std::uint64_t> content_length;  // absent when the body's length is not stated
  std::optional<std::string> content_range;
};

// Takes one streamed response. A failure it returns ends the transfer at once.
class ResponseReceiver {
 public:
  virtual ~ResponseReceiver() = default;
  // Once, before the first body byte (or at the end of an empty body).
  virtual Result<void> head(const ResponseHead& head) = 0;
  virtual Result<void> body(std::string_view bytes) = 0;
  virtual Result<void> end() = 0;
  // Also asked while the transfer waits on a silent connection, so a stall can be cancelled.
  virtual bool cancelled() const = 0;
};

enum class HttpFault {
  Client,     // the client could not be set up
  Send,       // no response head arrived: bad URL, refused scheme, no connection, TLS, redirects
  Read,       // the body broke off after the head
  Receiver,   // the receiver refused; the text is its message
  Cancelled,  // the receiver asked to stop
};

struct HttpFailure {
  HttpFault fault;
  std::string text;
};

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  long max_redirects = 10;
};

// A blocking GET over http or https only (the first URL and every redirect), with TLS peers
// always verified, proxies taken from the environment and no overall time-out.
tl::expected<void, HttpFailure> http_get(const HttpGet& request, ResponseReceiver& receiver);

}  // namespace parlowen
