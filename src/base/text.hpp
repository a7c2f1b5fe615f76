#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace parlowen {

bool is_valid_utf8(std::string_view bytes);

// Invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text for request lines and status answers.
std::string path_text(const std::filesystem::path& path);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The platform's text for an errno value followed by " (os error <code>)".
std::string os_error_text(int code);

}  // namespace parlowen
