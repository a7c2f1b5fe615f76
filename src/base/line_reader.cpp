#include "base/line_reader.hpp"

#include <array>
#include <cerrno>
#include <string>
#include <unistd.h>

#include "base/text.hpp"

namespace parlowen {

namespace {

// Queues one finished line; false when the reader must end.
bool deliver(std::string line, LineSender& sender) {
  if (!is_valid_utf8(line)) return false;
  return sender.send(std::move(line));
}

}  // namespace

void daemon_line_reader(UniqueFd pipe, LineSender sender) {
  std::array<char, LINE_BUFFER_BYTES> buffer{};
  std::string pending;
  for (;;) {
    const ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;
    if (got == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    for (auto newline = chunk.find('\n'); newline != std::string_view::npos; newline = chunk.find('\n')) {
      pending.append(chunk.substr(0, newline));
      chunk.remove_prefix(newline + 1);
      if (!pending.empty() && pending.back() == '\r') pending.pop_back();
      if (!deliver(std::move(pending), sender)) return;
      pending.clear();
    }
    pending.append(chunk);
  }
  // A last piece without a line end still counts as a line.
  if (!pending.empty()) deliver(std::move(pending), sender);
}

}  // namespace parlowen
