#include "app/page_server/font_stacks.hpp"

#include <array>
#include <optional>
#include <vector>

#include "base/text.hpp"

namespace parlowen {

namespace {

constexpr std::string_view kTokenPrefix = "--cb-font-";

// Keywords the web view maps to fonts of its own; they are never dropped. `system-ui` and the
// `ui-` keywords are not among them: the web view looks them up by name like any other family,
// and where they find nothing each font size and weight pays a lookup of the whole alias list
// before the stack goes on.
constexpr std::array<std::string_view, 8> kGenerics{"serif", "sans-serif", "monospace", "cursive",
                                                    "fantasy", "math", "emoji", "fangsong"};

bool is_generic(std::string_view name) {
  for (auto generic : kGenerics) {
    if (equal_ignoring_ascii_case(name, generic)) return true;
  }
  return false;
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

struct Family {
  std::string_view text;  // as written, quotes included
  std::string name;       // what is looked up
  bool generic = false;
};

// One stack entry: a quoted name, or identifiers separated by spaces; nothing else.
std::optional<Family> read_family(std::string_view item) {
  item = trim_space(item);
  if (item.empty()) return std::nullopt;
  Family family{item, {}, false};
  if (item.front() == '"' || item.front() == '\'') {
    if (item.size() < 2 || item.back() != item.front()) return std::nullopt;
    family.name = std::string(item.substr(1, item.size() - 2));
    if (family.name.find_first_of("\"'\\") != std::string::npos) return std::nullopt;
    return family;
  }
  for (char c : item) {
    if (!is_ident_char(c) && c != ' ') return std::nullopt;
  }
  family.generic = is_generic(item);
  family.name = std::string(item);
  return family;
}

// The pruned value, or nothing when the value is not a plain stack or loses no family.
std::optional<std::string> prune(std::string_view value, const FontFamilyInstalled& installed) {
  std::vector<Family> kept;
  bool dropped = false;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    auto family = read_family(value.substr(start, comma - start));
    if (!family) return std::nullopt;
    if (family->generic || installed(family->name)) {
      kept.push_back(std::move(*family));
    } else {
      dropped = true;
    }
    start = comma + 1;
  }
  if (!dropped || kept.empty()) return std::nullopt;
  std::string out;
  for (const auto& family : kept) {
    if (!out.empty()) out += ',';
    out += family.text;
  }
  return out;
}

}  // namespace

std::string keep_installed_fonts(std::string_view css, const FontFamilyInstalled& installed) {
  std::string out;
  out.reserve(css.size());
  std::size_t copied = 0;
  std::size_t at = css.find(kTokenPrefix);
  while (at != std::string_view::npos) {
    // A declaration starts the token: after `{`, `;` or white space, never inside a longer name.
    const bool starts = at == 0 || !is_ident_char(css[at - 1]);
    std::size_t name_end = at + kTokenPrefix.size();
    while (name_end < css.size() && is_ident_char(css[name_end])) ++name_end;
    std::size_t colon = name_end;
    while (colon < css.size() && css[colon] == ' ') ++colon;
    if (!starts || colon >= css.size() || css[colon] != ':') {
      at = css.find(kTokenPrefix, name_end);
      continue;
    }
    const std::size_t value_start = colon + 1;
    const std::size_t value_end = css.find_first_of(";}", value_start);
    if (value_end == std::string_view::npos) break;
    std::string_view value = css.substr(value_start, value_end - value_start);
    std::string_view important;
    if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) {
      important = value.substr(bang);
      value = value.substr(0, bang);
    }
    if (auto pruned = prune(value, installed)) {
      out.append(css.substr(copied, value_start - copied));
      out += *pruned;
      if (!important.empty()) out += important;
      copied = value_end;
    }
    at = css.find(kTokenPrefix, value_end);
  }
  out.append(css.substr(copied));
  return out;
}

}  // namespace parlowen
