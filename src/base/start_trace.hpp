#pragma once

#include <string_view>

namespace parlowen {

// With PARLOWEN_START_TRACE set, writes "parlowen-start <step><detail> <ms since the epoch>"
// to stderr, so a benchmark can line the host's start-up steps up with the page's marks.
void trace_start_step(std::string_view step, std::string_view detail = {});

}  // namespace parlowen
