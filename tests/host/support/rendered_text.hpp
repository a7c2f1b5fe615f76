#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parlowen::testing {

// A picture file of `text` (lines split at "\n") in black on white, drawn by ImageMagick in
// `format` ("png", "jpeg", "gif", "bmp", "tiff", "webp", …), with ImageMagick's output
// `options` such as "-compress lzw"; empty when ImageMagick failed.
std::vector<std::uint8_t> render_text(const std::string& text, const std::string& format, int point_size = 40,
                                      const std::string& options = "");

}  // namespace parlowen::testing
