#include "apertium_engine/protected_spans.hpp"

namespace parlowen::apertium {

namespace {

constexpr std::string_view PLACEHOLDER_HEAD = "ZXQTERM";
constexpr std::string_view PLACEHOLDER_TAIL = "ZXQ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Unicode's white space beyond ASCII, as UTF-8.
constexpr std::string_view WIDE_SPACES[] = {
    "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff",
};

// The length of the white-space character at `at`, or 0.
std::size_t space_length(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (static_cast<unsigned char>(c) < 0x80) return 0;
  for (std::string_view space : WIDE_SPACES) {
    if (text.substr(at).starts_with(space)) return space.size();
  }
  return 0;
}

// Where the run of non-space characters that begins at `at` ends.
std::size_t run_end(std::string_view text, std::size_t at) {
  while (at < text.size() && space_length(text, at) == 0) ++at;
  return at;
}

std::size_t placeholder_end(std::string_view text, std::size_t at) {
  if (!text.substr(at).starts_with(PLACEHOLDER_HEAD)) return 0;
  std::size_t i = at + PLACEHOLDER_HEAD.size();
  const std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits) return 0;
  return text.substr(i).starts_with(PLACEHOLDER_TAIL) ? i + PLACEHOLDER_TAIL.size() : 0;
}

std::size_t code_end(std::string_view text, std::size_t at) {
  if (text[at] != '`') return 0;
  const auto close = text.find('`', at + 1);
  return close == std::string_view::npos || close == at + 1 ? 0 : close + 1;
}

bool starts_address(std::string_view text, std::size_t at) {
  const auto rest = text.substr(at);
  return rest.starts_with("http://") || rest.starts_with("https://") || rest.starts_with("www.");
}

// Text, an at sign, text, a dot and more text, all without white space.
bool is_mail_address(std::string_view run) {
  const auto at = run.find('@');
  if (at == 0 || at == std::string_view::npos) return false;
  const auto dot = run.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < run.size();
}

std::size_t without_closing_mark(std::string_view text, std::size_t begin, std::size_t end) {
  while (end > begin + 1 && std::string_view(".,;:!?").find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

}  // namespace

std::vector<Span> protected_spans(std::string_view text) {
  std::vector<Span> spans;
  bool after_space = true;
  for (std::size_t i = 0; i < text.size();) {
    if (const auto space = space_length(text, i)) {
      i += space;
      after_space = true;
      continue;
    }
    std::size_t end = placeholder_end(text, i);
    if (end == 0) end = code_end(text, i);
    if (end == 0 && starts_address(text, i)) end = without_closing_mark(text, i, run_end(text, i));
    if (end == 0 && after_space) {
      // An e-mail address is a whole run, as a word is.
      const std::size_t run = run_end(text, i);
      if (is_mail_address(text.substr(i, run - i))) end = without_closing_mark(text, i, run);
    }
    after_space = false;
    if (end > i) {
      spans.push_back({i, end});
      i = end;
    } else {
      ++i;
    }
  }
  return spans;
}

}  // namespace parlowen::apertium
