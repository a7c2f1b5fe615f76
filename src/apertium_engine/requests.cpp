/*
 * Answers translate requests that name files instead of carrying text. serve reads one line per
 * request and hands it to answer_request, which splits it and calls translate_file to read,
 * translate and write. One Translator lives for the whole loop, so pipelines started for one
 * request are reused by later ones. Failures travel back as messages and become an "ERR" line, and
 * the loop goes on.
 */
#include "apertium_engine/requests.hpp"

#include <cerrno>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <unistd.h>
#include <vector>

#include "base/text.hpp"
#include "base/try.hpp"
#include "base/unique_fd.hpp"

namespace parlowen::apertium {

namespace {

Result<std::string> read_request_text(const std::filesystem::path& in_file) {
  UniqueFd fd(::open(in_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failure("cannot read " + in_file.string() + ": " + os_error_text(errno));
  auto text = read_regular_file(fd.get());
  if (!text) return failure("cannot read " + in_file.string() + ": " + os_error_text(text.error()));
  if (!is_valid_utf8(*text)) return failure("the request text is not valid UTF-8");
  return std::move(*text);
}

// Empty fields are kept: "a", tab, tab, "b" gives three fields, the middle one empty, and an empty
// line gives one.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const auto tab = line.find('\t', begin);
    fields.push_back(line.substr(begin, tab == std::string_view::npos ? std::string_view::npos : tab - begin));
    if (tab == std::string_view::npos) return fields;
    begin = tab + 1;
  }
}

// Reply lines are single lines whatever a message holds.
std::string one_line(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return message;
}

}  // namespace

Result<void> write_reply_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return failure("cannot write " + path.string() + ": " + os_error_text(errno));
  auto written = write_all(fd.get(), bytes);
  int error = written ? 0 : written.error();
  // release() hands the descriptor over so that UniqueFd does not close it a second time. A
  // failing close counts as a failed write, but an earlier write error keeps precedence.
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    return failure("cannot write " + path.string() + ": " + os_error_text(error));
  }
  return {};
}

Translated<void> translate_file(Translator& translator, const std::filesystem::path& in_file, std::string_view target,
                                std::string_view source, const std::filesystem::path& out_file) {
  const auto text = TRY(read_request_text(in_file));
  // The translation is finished before the output file is opened, so a failed one leaves out_file
  // untouched. Target comes before source in this function's parameters, while translate takes
  // source first.
  TRY(write_reply_file(out_file, TRY(translator.translate(text, source, target))));
  return {};
}

std::string answer_request(Translator& translator, std::string_view line) {
  const auto fields = split_tabs(line);
  if (fields.size() != 4) return "ERR a request line has four tab-separated fields";
  if (fields[1] == "EMBED") return "ERR embedding is not available: this engine has no checker model";
  auto done = translate_file(translator, fields[0], fields[1], fields[2], fields[3]);
  return done ? "OK" : one_line("ERR " + done.error().message);
}

int serve(const std::filesystem::path& modes, std::istream& in, std::ostream& out) {
  Translator translator(modes);
  if (translator.directions().empty()) {
    out << "ERR no translation directions in " << modes.string() << std::endl;
    return 1;
  }
  out << "READY" << std::endl;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // std::endl flushes each reply, which a host waiting on a pipe needs before it sends more.
    out << answer_request(translator, line) << std::endl;
  }
  return 0;
}

}  // namespace parlowen::apertium
