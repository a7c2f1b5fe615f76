#include "batchout/names.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace parlowen::batchout {

namespace {

bool kept(UChar32 c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '.' || c == '_' || c == '(' || c == ')';
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Device names that the other desktop system reserves in every folder; the output folder may
// be synced or copied there.
bool is_reserved_device_name(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
  std::string lower;
  for (char c : stem) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  for (auto name : plain) {
    if (lower == name) return true;
  }
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

}  // namespace

std::string sanitize_name(std::string_view name) {
  std::string replaced;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && kept(c)) {
      replaced.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    } else {
      replaced.push_back('_');  // also stands for a malformed byte sequence
    }
  }

  std::string_view text = replaced;
  while (text.starts_with('.')) text.remove_prefix(1);
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  // Dots left after the trim (" .." gives "..") would name this folder or its parent.
  if (text.find_first_not_of('.') == std::string_view::npos) return "file";

  std::string result(text);
  if (is_reserved_device_name(text.substr(0, text.find('.')))) result.insert(result.begin(), '_');

  if (result.size() > kMaxNameBytes) {
    std::size_t cut = kMaxNameBytes;
    // Back off continuation bytes so a character is never split.
    while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
    result.resize(cut);
  }
  return result;
}

}  // namespace parlowen::batchout
