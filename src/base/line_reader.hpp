#pragma once

#include <cstddef>

#include "base/line_channel.hpp"
#include "base/unique_fd.hpp"

namespace parlowen {

inline constexpr std::size_t LINE_BUFFER_BYTES = 8192;

// Thread body: cuts the daemon's output into lines ("\n", and a "\r" before it, removed) and
// queues them. Ends at the end of the stream, a failed read, a line that is not UTF-8 (not
// queued) or a receiver that is gone; then the pipe is closed and the queue closes.
void daemon_line_reader(UniqueFd pipe, LineSender sender);

}  // namespace parlowen
