#pragma once

#include <filesystem>

namespace parlowen {

/**
 * Whether a folder of DRM devices (/dev/dri) holds a render node ("renderD…"), the device
 * through which programs draw and compute on a graphics card. Without one the machine has no
 * graphics card they can use.
 */
bool has_render_node(const std::filesystem::path& dri_folder);

}  // namespace parlowen
