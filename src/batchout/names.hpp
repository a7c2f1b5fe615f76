#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parlowen::batchout {

inline constexpr std::size_t kMaxNameBytes = 200;

// A folder or file name the page sent, made safe to use as one path component under the
// output root: letters, digits, spaces, "-", ".", "_" and the parentheses of a " (2)" that
// keeps two files of one name apart only, no leading dot, never empty,
// never only dots, never a reserved device name, at most kMaxNameBytes of UTF-8.
std::string sanitize_name(std::string_view name);

}  // namespace parlowen::batchout
