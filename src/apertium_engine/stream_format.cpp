#include "apertium_engine/stream_format.hpp"

#include "apertium_engine/protected_spans.hpp"

namespace parlowen::apertium {

namespace {

bool is_format_character(char c) {
  switch (c) {
    case '^': case '$': case '[': case ']': case '{': case '}':
    case '\\': case '/': case '@': case '<': case '>':
      return true;
    default:
      return false;
  }
}

// Text the stages read as words: the format's own characters escaped, and line breaks and
// tildes in blocks, since the post-generator rewrites at "~" whether escaped or not.
void append_words(std::string& stream, std::string_view text) {
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '~') {
      stream += '[';
      stream += c;
      stream += ']';
    } else {
      if (is_format_character(c)) stream += '\\';
      stream += c;
    }
  }
}

// Text no stage may touch, as one block: stages pass blocks through whole and keep their order.
void append_block(std::string& stream, std::string_view text) {
  stream += '[';
  for (char c : text) {
    if (is_format_character(c)) stream += '\\';  // some stages read escapes inside blocks too
    stream += c;
  }
  stream += ']';
}

}  // namespace

std::string to_stream(std::string_view text) {
  std::string stream;
  stream.reserve(text.size() + text.size() / 8 + 2);
  // The chunk separator of null-flush mode cannot travel inside text.
  std::string clean;
  if (text.find('\0') != std::string_view::npos) {
    for (char c : text) {
      if (c != '\0') clean += c;
    }
    text = clean;
  }
  std::size_t done = 0;
  for (const Span& span : protected_spans(text)) {
    append_words(stream, text.substr(done, span.begin - done));
    append_block(stream, text.substr(span.begin, span.end - span.begin));
    done = span.end;
  }
  append_words(stream, text.substr(done));
  stream += "[]";
  return stream;
}

std::string from_stream(std::string_view stream) {
  std::string text;
  text.reserve(stream.size());
  bool in_block = false;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\\' && i + 1 < stream.size()) {
      text += stream[++i];
    } else if (!in_block && c == '[') {
      in_block = true;
    } else if (in_block && c == ']') {
      in_block = false;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace parlowen::apertium
