// The relay's one HTTP request, with libcurl. libcurl sends header names and values as they
// are given, so every byte a page supplies is checked here first; redirects are followed by
// hand so that each target passes the same origin rule as the page's own URL.
#include "net/perform_request.hpp"

#include <string>

#include "base/curl_owners.hpp"
#include "base/text.hpp"

namespace parlowen::net {

namespace {

using Clock = std::chrono::steady_clock;

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Tab and bytes from 0x20 up, except DEL; bytes above 0x7F pass as they are.
bool is_field_value(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c > 0x7E) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// One exchange: the answer's head and body as they arrive, and the two time limits.
struct Exchange {
  std::chrono::milliseconds timeout;
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> head_at;
  bool timed_out = false;
  NetResponse response;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after an interim 1xx answer) starts the headers afresh.
    exchange->response.headers.clear();
    return line.size();
  }
  if (trim_ows(line).empty()) {
    exchange->head_at = Clock::now();
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string_view value = trim_ows(line.substr(colon + 1));
  // Only values a page can read as text are passed on; a later one replaces an earlier one.
  if (is_visible_ascii(value)) exchange->response.headers[lower(line.substr(0, colon))] = std::string(value);
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->body.append(data, size * count);
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  const auto from = exchange->head_at.value_or(exchange->started);
  if (Clock::now() - from > exchange->timeout) {
    exchange->timed_out = true;
    return 1;
  }
  return 0;
}

struct Step {
  std::string url;
  std::string method;
  std::optional<std::string> body;
};

Result<NetResponse> exchange_once(const NetRequest& request, const Step& step, std::string_view user_agent,
                                  const RelayLimits& limits, std::string& redirect_to) {
  CurlHandle curl(curl_easy_init());
  if (!curl) return failure("http client: could not create an HTTP client");
  CURL* h = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  Exchange exchange{limits.timeout};

  CurlHeaderList headers;
  bool page_content_type = false;
  bool page_expect = false;
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return failure("network: invalid HTTP header name");
    if (!is_field_value(value)) return failure("network: invalid HTTP header value");
    const std::string key = lower(name);
    page_content_type = page_content_type || key == "content-type";
    page_expect = page_expect || key == "expect";
    // "Name;" is libcurl's form of a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    if (!headers.append(line.c_str())) return failure("http client: out of memory");
  }
  // libcurl would add these on its own for a body; the page states its own content type.
  if (!page_content_type && !headers.append("Content-Type:")) return failure("http client: out of memory");
  if (!page_expect && !headers.append("Expect:")) return failure("http client: out of memory");

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, step.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(user_agent).c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  // The progress check holds the two limits; this is only the outer bound of both.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(2 * limits.timeout.count() + 1000));
  if (step.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, step.method.c_str());
  }
  if (step.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(step.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, step.body->data());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    std::string reason = exchange.timed_out ? "operation timed out" : (*error_text != '\0' ? error_text : curl_easy_strerror(code));
    return failure((exchange.head_at ? "read: " : "network: ") + reason);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  exchange.response.status = static_cast<int>(status);
  exchange.response.body = lossy_utf8(exchange.body);
  char* location = nullptr;
  redirect_to.clear();
  if (status >= 300 && status < 400 && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
    redirect_to = location;
  }
  return std::move(exchange.response);
}

}  // namespace

bool origin_allows(std::string_view origin, std::string_view url) {
  if (url.size() < origin.size() || url.compare(0, origin.size(), origin) != 0) return false;
  return url.size() == origin.size() || url[origin.size()] == '/';
}

Result<NetResponse> perform_request(const NetRequest& request, std::string_view origin, std::string_view app_version,
                                    const RelayLimits& limits) {
  if (!is_token(request.method)) return failure("method: invalid HTTP method");
  const std::string user_agent = "parlowen-desktop/" + std::string(app_version) + " (linux)";
  Step step{request.url, request.method, request.body};
  for (int hops = 0;; ++hops) {
    std::string redirect_to;
    auto response = exchange_once(request, step, user_agent, limits, redirect_to);
    if (!response) return response;
    // A redirect off the site goes back to the page unfollowed, so an open redirect there
    // cannot point the host at loopback or LAN addresses.
    if (redirect_to.empty() || hops >= limits.max_redirects || !origin_allows(origin, redirect_to)) return response;
    const int status = response->status;
    if (status == 301 || status == 302 || status == 303) {
      if (step.method != "HEAD") step.method = "GET";
      step.body.reset();
    } else if (status != 307 && status != 308) {
      return response;
    }
    step.url = std::move(redirect_to);
  }
}

}  // namespace parlowen::net
