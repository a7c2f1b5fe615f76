#pragma once

#include "engine/line_channel.hpp"
#include "engine/unique_fd.hpp"

namespace parlowen::engine {

// Thread body: cuts the daemon's output into lines ("\n", and a "\r" before it, removed) and
// queues them. Ends at the end of the stream, a failed read, a line that is not UTF-8 (not
// queued) or a receiver that is gone; then the pipe is closed and the queue closes.
void daemon_line_reader(UniqueFd pipe, LineSender sender);

}  // namespace parlowen::engine
