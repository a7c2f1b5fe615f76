#pragma once

#include <string>
#include <string_view>

namespace parlowen::apertium {

// Plain text as one chunk of the pipeline's stream format: the format's own characters are
// escaped; line breaks, tildes and the protected spans (placeholders, addresses, inline code)
// travel in blocks the stages pass through untouched; and a closing empty block keeps a
// sentence's final punctuation, which the stages drop right before a flush.
std::string to_stream(std::string_view text);

// The generator's output back to plain text: escapes resolved, blocks replaced by their content.
std::string from_stream(std::string_view stream);

}  // namespace parlowen::apertium
