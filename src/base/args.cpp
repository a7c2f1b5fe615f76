#include "base/args.hpp"

#include "base/base64.hpp"

#include <limits>

namespace parlowen {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + to_json_text(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return message;
}

std::string Args::wrong_type(std::string_view key, const Json& found, std::string_view wanted) const {
  std::string reason = "invalid type: " + describe_json_value(found) + ", expected ";
  reason.append(wanted);
  return invalid(key, reason);
}

Result<const Json*> Args::optional(std::string_view key) const {
  if (payload_.is_bytes) {
    std::string reason = "command " + command_ + " expected a value for key ";
    reason.append(key).append(" but the IPC call used a bytes payload");
    return failure(invalid(key, reason));
  }
  if (!payload_.object.is_object()) return nullptr;
  auto it = payload_.object.find(key);
  if (it == payload_.object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<const Json*> Args::required(std::string_view key) const {
  auto value = optional(key);
  if (!value) return value;
  if (*value == nullptr) {
    if (payload_.object.is_object()) {
      auto it = payload_.object.find(key);
      // A present null is a value of the wrong type, not a missing key.
      if (it != payload_.object.end()) return &*it;
    }
    std::string reason = "command " + command_ + " missing required key ";
    reason.append(key);
    return failure(invalid(key, reason));
  }
  return value;
}

Result<std::string> Args::string(std::string_view key) const {
  const Json* value = TRY(required(key));
  if (!value->is_string()) return failure(wrong_type(key, *value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const Json* value = TRY(optional(key));
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return failure(wrong_type(key, *value, "a string"));
  return std::optional<std::string>{value->get<std::string>()};
}

Result<double> Args::number(std::string_view key) const {
  const Json* value = TRY(required(key));
  if (!value->is_number()) return failure(wrong_type(key, *value, "f64"));
  return value->get<double>();
}

namespace {

Result<std::uint64_t> read_unsigned(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Values built in C++ are signed even when not negative.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  if (value.is_number_integer()) {
    return failure("invalid value: " + describe_json_value(value) + ", expected u64");
  }
  return failure("invalid type: " + describe_json_value(value) + ", expected u64");
}

}  // namespace

Result<std::uint64_t> Args::unsigned_integer(std::string_view key) const {
  const Json* value = TRY(required(key));
  auto number = read_unsigned(*value);
  if (!number) return failure(invalid(key, number.error()));
  return *number;
}

Result<std::optional<std::uint64_t>> Args::optional_unsigned_integer(std::string_view key) const {
  const Json* value = TRY(optional(key));
  if (value == nullptr) return std::optional<std::uint64_t>{};
  auto number = read_unsigned(*value);
  if (!number) return failure(invalid(key, number.error()));
  return std::optional<std::uint64_t>{*number};
}

Result<std::vector<std::string>> Args::string_array(std::string_view key) const {
  const Json* value = TRY(required(key));
  if (!value->is_array()) return failure(wrong_type(key, *value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_string()) return failure(wrong_type(key, item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::optional<std::string>> Args::optional_bytes(std::string_view key) const {
  const Json* value = TRY(optional(key));
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_array()) return failure(wrong_type(key, *value, "a sequence"));
  std::string bytes;
  bytes.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_number_integer()) return failure(wrong_type(key, item, "u8"));
    const auto number = item.get<std::int64_t>();
    if (number < 0 || number > 255 || (item.is_number_unsigned() && item.get<std::uint64_t>() > 255)) {
      return failure(invalid(key, "invalid value: " + describe_json_value(item) + ", expected u8"));
    }
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(number)));
  }
  return std::optional<std::string>(std::move(bytes));
}

Result<std::optional<std::string>> Args::optional_base64(std::string_view key) const {
  const Json* value = TRY(optional(key));
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return failure(wrong_type(key, *value, "a string"));
  auto decoded = base64_decode(value->get_ref<const std::string&>());
  if (!decoded) return failure(invalid(key, decoded.error()));
  return std::optional<std::string>(std::string(decoded->begin(), decoded->end()));
}

Result<Json> Args::object(std::string_view key) const {
  const Json* value = TRY(required(key));
  if (!value->is_object()) return failure(wrong_type(key, *value, "a map"));
  return *value;
}

}  // namespace parlowen
