#include "platform/window_background.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/profile.hpp"

namespace parlowen {

namespace {

constexpr const char* kFileName = "window-background";

std::filesystem::path background_file() { return data_dir() / kFileName; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads "<int>" after optional spaces; advances `at` past it.
std::optional<int> channel(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  int value = -1;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || value < 0 || value > 255) return std::nullopt;
  at = static_cast<std::size_t>(end - text.data());
  while (at < text.size() && text[at] == ' ') ++at;
  return value;
}

}  // namespace

std::optional<std::string> opaque_css_color(std::string_view text) {
  if (text.size() == 7 && text[0] == '#') {
    for (char c : text.substr(1)) {
      if (!is_hex(c)) return std::nullopt;
    }
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return lower;
  }
  constexpr std::string_view kPrefix = "rgb(";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::size_t at = kPrefix.size();
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    const auto value = channel(text, at);
    if (!value) return std::nullopt;
    rgb[i] = *value;
    const char expected = i < 2 ? ',' : ')';
    if (at >= text.size() || text[at] != expected) return std::nullopt;
    ++at;
  }
  if (at != text.size()) return std::nullopt;
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return std::string(hex);
}

void store_window_background(std::string_view text) {
  const auto color = opaque_css_color(text);
  if (!color || stored_window_background() == color) return;
  std::error_code error;
  std::filesystem::create_directories(data_dir(), error);
  const auto path = background_file();
  const auto written = std::filesystem::path(path).concat(".new");
  {
    std::ofstream out(written, std::ios::trunc);
    out << *color << '\n';
    if (!out.flush()) {
      std::fprintf(stderr, "parlowen: could not keep the window background in %s\n", written.c_str());
      return;
    }
  }
  // Replaced whole, so a start never reads half a colour.
  std::filesystem::rename(written, path, error);
  if (error) std::fprintf(stderr, "parlowen: could not keep the window background: %s\n", error.message().c_str());
}

void store_page_background(const Payload& payload) {
  if (payload.is_bytes || !payload.object.is_object()) return;
  const auto found = payload.object.find("background");
  if (found == payload.object.end() || !found->is_string()) return;
  store_window_background(found->get<std::string>());
}

std::optional<std::string> stored_window_background() {
  std::ifstream in(background_file());
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return opaque_css_color(line);
}

}  // namespace parlowen
