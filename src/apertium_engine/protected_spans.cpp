#include "apertium_engine/protected_spans.hpp"

#include <algorithm>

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

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_digit(c); }

bool starts_address(std::string_view text, std::size_t at) {
  const auto rest = text.substr(at);
  return rest.starts_with("http://") || rest.starts_with("https://") || rest.starts_with("www.");
}

// The end of "<scheme>://" when one starts at `at` and more text follows it, else 0: an
// address of any scheme (ftp, git, file…).
std::size_t scheme_end(std::string_view text, std::size_t at) {
  if (!is_ascii_letter(text[at])) return 0;
  std::size_t i = at + 1;
  while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '+' || text[i] == '.' || text[i] == '-')) ++i;
  if (!text.substr(i).starts_with("://")) return 0;
  i += 3;
  return i < text.size() && space_length(text, i) == 0 ? i : 0;
}

// A name in a POSIX path: ASCII letters, digits and _.~+%@=- or any character beyond ASCII.
bool is_posix_name(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || is_ascii_alnum(c) ||
         std::string_view("_.~+%@=-").find(c) != std::string_view::npos;
}

// A name in a Windows path holds no white space and none of \ / : * ? " < > |.
bool is_windows_name(std::string_view text, std::size_t at) {
  return space_length(text, at) == 0 && std::string_view("\\/:*?\"<>|").find(text[at]) == std::string_view::npos;
}

// Gives back the marks a sentence puts after a path: a full stop, a comma, closing brackets
// and quotes.
std::size_t without_closing_marks(std::string_view text, std::size_t begin, std::size_t end) {
  constexpr std::string_view MARKS = ".,;:!?)]}'\"";
  constexpr std::string_view WIDE_QUOTES[] = {"\u2019", "\u201d"};
  for (;;) {
    if (end > begin + 1 && MARKS.find(text[end - 1]) != std::string_view::npos) {
      --end;
      continue;
    }
    bool wide = false;
    for (std::string_view quote : WIDE_QUOTES) {
      if (end >= begin + quote.size() + 1 && text.substr(0, end).ends_with(quote)) {
        end -= quote.size();
        wide = true;
      }
    }
    if (!wide) return end;
  }
}

// A path from the root of two names or more ("/etc/group"), or from the home folder
// ("~/.bashrc"); 0 when none starts at `at`.
std::size_t posix_path_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  std::size_t slashes_needed = 2;
  if (text[i] == '~') {
    ++i;
    slashes_needed = 1;
  }
  if (i >= text.size() || text[i] != '/') return 0;
  std::size_t slashes = 0;
  std::size_t last_slash = i;
  while (i < text.size()) {
    if (text[i] == '/') {
      // Two slashes in a row end the path.
      if (i > at && text[i - 1] == '/') break;
      ++slashes;
      last_slash = i;
    } else if (space_length(text, i) != 0 || !is_posix_name(text[i])) {
      break;
    }
    ++i;
  }
  if (slashes < slashes_needed) return 0;
  // The marks and quotes the last name ends with are the sentence's.
  return std::max(last_slash + 1, without_closing_marks(text, at, i));
}

// A path from a drive (C:\Program Files\…, C:/Users/…): inner names may hold single spaces,
// the last may not. 0 when none starts at `at`.
std::size_t windows_path_end(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || !is_ascii_letter(text[at]) || text[at + 1] != ':' ||
      (text[at + 2] != '\\' && text[at + 2] != '/'))
    return 0;
  // "x://" is an address without its rest, not a drive.
  if (at + 3 < text.size() && (text[at + 3] == '\\' || text[at + 3] == '/')) return 0;
  std::size_t end = at + 3;
  std::size_t i = end;
  for (;;) {
    // One name, perhaps of several words; it counts only when a separator closes it.
    std::size_t j = i;
    while (j < text.size() && is_windows_name(text, j)) ++j;
    if (j == i) break;
    while (j + 1 < text.size() && text[j] == ' ' && is_windows_name(text, j + 1)) {
      ++j;
      while (j < text.size() && is_windows_name(text, j)) ++j;
    }
    if (j < text.size() && (text[j] == '\\' || text[j] == '/')) {
      end = i = j + 1;
      continue;
    }
    // The last name: its first word only.
    std::size_t k = i;
    while (k < text.size() && is_windows_name(text, k)) ++k;
    end = k;
    break;
  }
  return without_closing_marks(text, at, end);
}

// A network share: two backslashes, then names joined by backslashes.
std::size_t share_path_end(std::string_view text, std::size_t at) {
  if (!text.substr(at).starts_with("\\\\")) return 0;
  std::size_t i = at + 2;
  std::size_t names = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && is_windows_name(text, i)) ++i;
    if (i == start) break;
    ++names;
    if (i >= text.size() || text[i] != '\\') break;
    ++i;
  }
  return names >= 2 ? without_closing_marks(text, at, i) : 0;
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

// The length of an opening quote or guillemet beyond ASCII at `at`, or 0: a word starts after it.
std::size_t wide_opening_length(std::string_view text, std::size_t at) {
  constexpr std::string_view OPENINGS[] = {"\u201c", "\u2018", "\u201e", "\u00ab"};
  for (std::string_view opening : OPENINGS) {
    if (text.substr(at).starts_with(opening)) return opening.size();
  }
  return 0;
}

}  // namespace

std::vector<Span> protected_spans(std::string_view text) {
  std::vector<Span> spans;
  bool after_space = true;
  // Whether a word may start here: no letter, digit or path character stands before it, so a
  // slash inside a word or a number (and/or, km/h, 12/05) starts no path.
  bool word_start = true;
  for (std::size_t i = 0; i < text.size();) {
    if (const auto space = space_length(text, i)) {
      i += space;
      after_space = true;
      word_start = true;
      continue;
    }
    std::size_t end = placeholder_end(text, i);
    if (end == 0) end = code_end(text, i);
    if (end == 0 && (starts_address(text, i) || (word_start && scheme_end(text, i) != 0))) {
      end = without_closing_mark(text, i, run_end(text, i));
    }
    if (end == 0 && word_start) end = posix_path_end(text, i);
    if (end == 0 && word_start) end = windows_path_end(text, i);
    if (end == 0 && after_space) end = share_path_end(text, i);
    if (end == 0 && after_space) {
      // An e-mail address is a whole run, as a word is.
      const std::size_t run = run_end(text, i);
      if (is_mail_address(text.substr(i, run - i))) end = without_closing_mark(text, i, run);
    }
    after_space = false;
    if (end > i) {
      spans.push_back({i, end});
      i = end;
      word_start = false;
    } else if (const auto opening = wide_opening_length(text, i)) {
      i += opening;
      word_start = true;
    } else {
      const char c = text[i];
      word_start = static_cast<unsigned char>(c) < 0x80 && !is_ascii_alnum(c) &&
                   std::string_view("_/\\.:~-+").find(c) == std::string_view::npos;
      ++i;
    }
  }
  return spans;
}

}  // namespace parlowen::apertium
