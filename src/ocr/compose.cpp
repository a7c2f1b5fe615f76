#include "ocr/compose.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace parlowen::ocr {

namespace {

float usable_scale(float scale) { return std::isnan(scale) ? kMinMonitorScale : std::max(scale, kMinMonitorScale); }

std::int32_t saturate(float value) {
  if (std::isnan(value)) return 0;
  const float rounded = std::round(value);
  if (rounded >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

Result<Composition> compose_monitors(const std::vector<MonitorShot>& shots) {
  struct Placed {
    std::int64_t x, y;
    const RgbaImage* image;
  };
  std::vector<Placed> placed;
  // Every sum is taken in 64 bits: origins near the ends of the 32-bit range plus a width
  // would wrap in 32.
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t picker_left = 0, picker_top = 0, picker_right = 0, picker_bottom = 0;
  bool first = true;
  for (const auto& shot : shots) {
    const std::int64_t w = shot.image.width, h = shot.image.height;
    if (shot.image.pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
      return failure("a monitor's pixels do not fill its " + std::to_string(w) + " × " + std::to_string(h) + " picture");
    }
    const float scale = usable_scale(shot.scale);
    const std::int64_t sx = saturate(static_cast<float>(shot.x) * scale);
    const std::int64_t sy = saturate(static_cast<float>(shot.y) * scale);
    placed.push_back({sx, sy, &shot.image});
    if (first) {
      left = sx, top = sy, right = sx + w, bottom = sy + h;
      picker_left = shot.x, picker_top = shot.y, picker_right = shot.x + w, picker_bottom = shot.y + h;
      first = false;
      continue;
    }
    left = std::min(left, sx), top = std::min(top, sy);
    right = std::max(right, sx + w), bottom = std::max(bottom, sy + h);
    picker_left = std::min<std::int64_t>(picker_left, shot.x), picker_top = std::min<std::int64_t>(picker_top, shot.y);
    picker_right = std::max<std::int64_t>(picker_right, shot.x + w);
    picker_bottom = std::max<std::int64_t>(picker_bottom, shot.y + h);
  }

  const std::int64_t width = right - left, height = bottom - top;
  const std::int64_t picker_width = picker_right - picker_left, picker_height = picker_bottom - picker_top;
  if (width > kMaxCaptureSide || height > kMaxCaptureSide || width * height > kMaxCapturePixels ||
      picker_width > kMaxCaptureSide || picker_height > kMaxCaptureSide) {
    return failure("the monitors span " + std::to_string(std::max(width, picker_width)) + " × " +
                   std::to_string(std::max(height, picker_height)) + " pixels, more than the region picker can show");
  }

  Composition result;
  result.canvas.width = static_cast<std::uint32_t>(width);
  result.canvas.height = static_cast<std::uint32_t>(height);
  result.canvas.pixels.assign(static_cast<std::size_t>(width * height * 4), 0);
  result.picker = {static_cast<std::int32_t>(picker_left), static_cast<std::int32_t>(picker_top),
                   static_cast<std::uint32_t>(picker_width), static_cast<std::uint32_t>(picker_height)};

  const std::size_t canvas_stride = static_cast<std::size_t>(width) * 4;
  for (const auto& shot : placed) {
    const std::size_t ox = static_cast<std::size_t>(shot.x - left), oy = static_cast<std::size_t>(shot.y - top);
    const std::size_t stride = static_cast<std::size_t>(shot.image->width) * 4;
    for (std::uint32_t row = 0; row < shot.image->height; ++row) {
      std::uint8_t* out = result.canvas.pixels.data() + (oy + row) * canvas_stride + ox * 4;
      const std::uint8_t* in = shot.image->pixels.data() + row * stride;
      std::copy_n(in, stride, out);
      // The screen has no transparency; what the capture delivers as alpha is meaningless.
      for (std::size_t i = 3; i < stride; i += 4) out[i] = 255;
    }
  }
  return result;
}

}  // namespace parlowen::ocr
