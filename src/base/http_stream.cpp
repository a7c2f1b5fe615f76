#include "base/http_stream.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/curl_owners.hpp"

namespace parlowen {

namespace {

// Large reads keep a loopback or LAN transfer from being bound by callback overhead.
constexpr long CURL_BUFFER_BYTES = 512 * 1024;

Result<void> global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return failure(curl_easy_strerror(code));
  return {};
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

struct Transfer {
  CURL* curl;
  ResponseReceiver& receiver;
  ResponseHead head;
  bool head_sent = false;
  bool cancelled = false;
  std::optional<std::string> refusal;

  bool send_head() {
    head_sent = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    auto accepted = receiver.head(head);
    if (!accepted) refusal = accepted.error();
    return accepted.has_value();
  }
};

// Header lines of every response arrive here; a status line starts a new response, so what
// is kept at the end belongs to the final one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.head = ResponseHead{};
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string value(trim(line.substr(colon + 1)));
  if (name == "content-type") transfer.head.content_type = value;
  if (name == "content-range") transfer.head.content_range = value;
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.head_sent && !transfer.send_head()) return CURL_WRITEFUNC_ERROR;
  auto taken = transfer.receiver.body(std::string_view(data, size * count));
  if (!taken) {
    transfer.refusal = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.receiver.cancelled()) return 0;
  transfer.cancelled = true;
  return 1;
}

}  // namespace

tl::expected<void, HttpFailure> http_get(const HttpGet& request, ResponseReceiver& receiver) {
  if (auto ready = global_init(); !ready) return tl::unexpected(HttpFailure{HttpFault::Client, ready.error()});
  CurlHandle curl(curl_easy_init());
  if (!curl) return tl::unexpected(HttpFailure{HttpFault::Client, "cannot create a libcurl handle"});

  CurlHeaderList headers;
  for (const auto& header : request.headers) {
    if (!headers.append(header.c_str())) {
      return tl::unexpected(HttpFailure{HttpFault::Client, "out of memory for request headers"});
    }
  }

  Transfer transfer{curl.get(), receiver};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  const CURLcode set[] = {
      curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()),
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.max_redirects),
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str()),
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, CURL_BUFFER_BYTES),
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text),
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header),
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body),
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
      curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress),
      curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer),
      curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
  };
  for (CURLcode code : set) {
    if (code != CURLE_OK) return tl::unexpected(HttpFailure{HttpFault::Client, curl_easy_strerror(code)});
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    if (!transfer.head_sent && !transfer.send_head()) {
      return tl::unexpected(HttpFailure{HttpFault::Receiver, *transfer.refusal});
    }
    if (auto ended = receiver.end(); !ended) return tl::unexpected(HttpFailure{HttpFault::Receiver, ended.error()});
    return {};
  }
  if (transfer.refusal) return tl::unexpected(HttpFailure{HttpFault::Receiver, *transfer.refusal});
  if (transfer.cancelled) return tl::unexpected(HttpFailure{HttpFault::Cancelled, "cancelled"});
  std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
  return tl::unexpected(HttpFailure{transfer.head_sent ? HttpFault::Read : HttpFault::Send, std::move(text)});
}

}  // namespace parlowen
