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

/**
 * Where the compositor draws in `software` and the process may use more than two `cores`, has
 * the web processes started from now on paint their layers with Skia on the processor
 * (WebKit's WEBKIT_SKIA_ENABLE_CPU_RENDERING, set in this process's environment, which they
 * inherit) instead of through Mesa's software GL, where each tile costs several times more and
 * every new kind of drawing compiles a shader first. On two cores the painting thread competes
 * with the page's own, and a run's start stalls more often than it gains. A value already set,
 * the user's, is kept. Returns whether the layers are painted on the processor. Changes the
 * environment, so it runs before any other thread does.
 */
bool paint_layers_on_processor(bool software, unsigned cores);

/** The processors this process may run on. */
unsigned usable_cores();

}  // namespace parlowen
