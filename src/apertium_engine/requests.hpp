#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "apertium_engine/translator.hpp"
#include "base/answer.hpp"

namespace parlowen::apertium {

// Writes `bytes` as the file at `path`, in place: the host reads it only after the "OK" line or
// the exit that follows it, and a write that fails removes what it began.
Result<void> write_reply_file(const std::filesystem::path& path, std::string_view bytes);

// One translate request: the text of `in_file` from `source` into `target`, written to `out_file`.
Translated<void> translate_file(Translator& translator, const std::filesystem::path& in_file, std::string_view target,
                                std::string_view source, const std::filesystem::path& out_file);

// The reply line to one request line, without its line end: "OK" or "ERR <message>".
std::string answer_request(Translator& translator, std::string_view line);

// The daemon: "READY" once the modes are read, then one reply line per request line until the
// input ends. Gives the exit code.
int serve(const std::filesystem::path& modes, std::istream& in, std::ostream& out);

}  // namespace parlowen::apertium
