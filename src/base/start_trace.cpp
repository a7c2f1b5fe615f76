#include "base/start_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace parlowen {

void trace_start_step(std::string_view step, std::string_view detail) {
  static const bool enabled = std::getenv("PARLOWEN_START_TRACE") != nullptr;
  if (!enabled) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1000.0;
  std::fprintf(stderr, "parlowen-start %.*s%.*s %.1f\n", static_cast<int>(step.size()), step.data(),
               static_cast<int>(detail.size()), detail.data(), ms);
}

}  // namespace parlowen
