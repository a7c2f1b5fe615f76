#pragma once

#include <filesystem>

namespace parlowen {

/**
 * Whether the web view's compositor draws through Mesa's software rasteriser: Mesa is told to
 * (`mesa_software` is LIBGL_ALWAYS_SOFTWARE's value, null when unset) or `dri_folder` offers
 * no GPU render node ("renderD…") to draw with. There every frame of an animation costs the
 * processor tens of milliseconds, whatever area it changes.
 */
bool composites_in_software(const char* mesa_software, const std::filesystem::path& dri_folder);

/** The same for this process: its environment and /dev/dri. */
bool composites_in_software();

}  // namespace parlowen
