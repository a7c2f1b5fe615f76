#pragma once

#include <cstdint>
#include <vector>

namespace parlowen {

// A picture in memory: R, G, B, A bytes, rows top to bottom, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace parlowen
