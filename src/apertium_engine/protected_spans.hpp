#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace parlowen::apertium {

// A byte range of a text that no stage of a pair may see as words.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// The pipeline's placeholders (ZXQTERM<n>ZXQ) and the tokens a pair cannot translate: addresses
// of any scheme and www addresses, e-mail addresses, file paths (/etc/group, ~/.bashrc,
// C:\Program Files\…, \\server\share) and inline code in backquotes, in text order and apart.
// A full stop or comma at the end of an address or a path is the sentence's.
std::vector<Span> protected_spans(std::string_view text);

}  // namespace parlowen::apertium
