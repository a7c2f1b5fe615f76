#include "platform/software_compositing.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "base/render_node.hpp"
#include "base/text.hpp"

namespace parlowen {

namespace {

// Mesa's own reading of a yes: case aside, "1", "y", "yes", "t" or "true".
bool mesa_yes(const char* value) {
  if (value == nullptr) return false;
  for (std::string_view yes : {"1", "y", "yes", "t", "true"}) {
    if (equal_ignoring_ascii_case(value, yes)) return true;
  }
  return false;
}

}  // namespace

bool composites_in_software(const char* mesa_software, const std::filesystem::path& dri_folder) {
  return mesa_yes(mesa_software) || !has_render_node(dri_folder);
}

bool composites_in_software() { return composites_in_software(std::getenv("LIBGL_ALWAYS_SOFTWARE"), "/dev/dri"); }

bool paint_layers_on_processor(bool software, unsigned cores) {
  constexpr const char* kSwitch = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  if (const char* set = std::getenv(kSwitch)) return std::string_view(set) != "0";
  if (!software || cores <= 2) return false;
  return ::setenv(kSwitch, "1", 0) == 0;
}

unsigned usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace parlowen
