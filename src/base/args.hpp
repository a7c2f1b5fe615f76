#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/answer.hpp"
#include "base/json.hpp"
#include "base/try.hpp"

namespace parlowen {

// The arguments of one command call: a JSON object, or a raw bytes payload that no reader accepts.
struct Payload {
  Json object = Json::object();
  bool is_bytes = false;
};

// Reads named arguments and turns every failing read into the page-facing argument message.
class Args {
 public:
  Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
  Result<std::vector<std::string>> string_array(std::string_view key) const;
  // An array of integers 0 to 255 as the bytes they name; none when missing or null.
  Result<std::optional<std::string>> optional_bytes(std::string_view key) const;
  // Standard base64 text as the bytes it encodes; none when missing or null. Large contents come
  // this way: a third the size of a number array and read as one string.
  Result<std::optional<std::string>> optional_base64(std::string_view key) const;
  Result<Json> object(std::string_view key) const;

  // The value under `key` read by `read` (any Json → Result<T>); its failure text becomes the
  // argument error of the key.
  template <class T, class Read>
  Result<T> read(std::string_view key, Read&& read) const {
    Result<T> result = read(*TRY(required(key)));
    if (!result) return failure(invalid(key, result.error()));
    return result;
  }

  std::string_view command() const { return command_; }

 private:
  Result<const Json*> required(std::string_view key) const;
  Result<const Json*> optional(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;
  std::string wrong_type(std::string_view key, const Json& found, std::string_view wanted) const;

  std::string command_;
  const Payload& payload_;
};

// The JSON reader's name for a value found where another type was wanted.
std::string describe_json_value(const Json& value);

}  // namespace parlowen
