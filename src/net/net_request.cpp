#include "net/net_request.hpp"

#include <cstdlib>

#include "base/text.hpp"
#include "base/try.hpp"
#include "net/site_origin.hpp"

namespace parlowen::net {

namespace {

std::string wrong_type(const Json& found, std::string_view wanted) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(wanted);
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return failure(wrong_type(value, "a string"));
  return value.get<std::string>();
}

Result<std::map<std::string, std::string>> read_headers(const Json& value) {
  if (!value.is_object()) return failure(wrong_type(value, "a map"));
  std::map<std::string, std::string> headers;
  for (const auto& [name, item] : value.items()) {
    headers[name] = TRY(read_string(item));
  }
  return headers;
}

Result<std::optional<std::string>> read_body(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  return std::optional<std::string>{TRY(read_string(value))};
}

Result<NetRequest> from_array(const Json& value) {
  const std::size_t n = value.size();
  if (n < 2) return failure("invalid length " + std::to_string(n) + ", expected struct NetRequest with 4 elements");
  if (n > 4) return failure("invalid length " + std::to_string(n) + ", expected fewer elements in array");
  NetRequest request;
  request.url = TRY(read_string(value[0]));
  request.method = TRY(read_string(value[1]));
  // The headers may be left to their default, the body may not: it is missing at position 3.
  if (n >= 3) request.headers = TRY(read_headers(value[2]));
  if (n < 4) return failure("invalid length 3, expected struct NetRequest with 4 elements");
  request.body = TRY(read_body(value[3]));
  return request;
}

Result<NetRequest> from_object(const Json& value) {
  NetRequest request;
  bool has_url = false;
  bool has_method = false;
  if (auto it = value.find("url"); it != value.end()) {
    request.url = TRY(read_string(*it));
    has_url = true;
  }
  if (auto it = value.find("method"); it != value.end()) {
    request.method = TRY(read_string(*it));
    has_method = true;
  }
  if (auto it = value.find("headers"); it != value.end()) {
    request.headers = TRY(read_headers(*it));
  }
  if (auto it = value.find("body"); it != value.end()) {
    request.body = TRY(read_body(*it));
  }
  if (!has_url) return failure("missing field `url`");
  if (!has_method) return failure("missing field `method`");
  return request;
}

}  // namespace

Result<NetRequest> read_net_request(const Json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return failure(wrong_type(value, "struct NetRequest"));
}

std::string allowed_origin() {
  // Taken as it is, empty included; bytes that are no text leave the site in place.
  if (const char* value = std::getenv("PARLOWEN_ORIGIN"); value != nullptr && is_valid_utf8(value)) return value;
  return std::string(kSiteOrigin);
}

Json net_response_json(const NetResponse& response) {
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  Json json = Json::object();
  json["status"] = response.status;
  json["headers"] = std::move(headers);
  json["body"] = response.body;
  return json;
}

Answer net_request(NetContext context, const Args& args) {
  const auto request = TRY(args.read<NetRequest>("req", read_net_request));
  const std::string origin = allowed_origin();
  if (!origin_allows(origin, request.url)) return failure("refused: " + request.url + " is not the Parlowen site");
  return net_response_json(TRY(perform_request(request, origin, context.app_version)));
}

}  // namespace parlowen::net
