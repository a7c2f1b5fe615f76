#include "base/render_node.hpp"

#include <system_error>

namespace parlowen {

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri_folder, error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace parlowen
