#pragma once

#include <cstdint>
#include <vector>

#include "platform/shell.hpp"

namespace parlowen::ocr {

inline constexpr float kMinMonitorScale = 0.5f;

// The largest picture a scan keeps: no side longer than an X window can be, the picker's own
// limit, and no more pixels than 1 GiB holds. Larger ones come only from odd monitor geometry.
inline constexpr std::int64_t kMaxCaptureSide = 32767;
inline constexpr std::int64_t kMaxCapturePixels = std::int64_t{1} << 28;

// Where the picker window lies: over all monitors, in their unscaled coordinates.
struct PickerRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PickerRect&) const = default;
};

struct Composition {
  RgbaImage canvas;
  PickerRect picker;
};

// One picture over every monitor: each placed at its origin times its scale (at least 0.5;
// not a number counts as 0.5), at its pixel size, later monitors over earlier ones; uncovered
// pixels transparent black. Alpha of the monitors' pixels is made opaque. Fails, before any
// pixel is allocated, when the picture or the picker would pass the limits above, and for a
// shot whose pixels are fewer than its size says.
Result<Composition> compose_monitors(const std::vector<MonitorShot>& shots);

}  // namespace parlowen::ocr
