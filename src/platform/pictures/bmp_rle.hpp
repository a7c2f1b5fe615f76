#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/answer.hpp"
#include "platform/rgba_image.hpp"

namespace parlowen::pictures {

// Whether a BMP's pixels are run-length encoded (RLE8 or RLE4), which Leptonica cannot read.
bool is_run_length_bmp(std::span<const std::uint8_t> bytes);

// Decodes a run-length encoded BMP with the desktop's image loader (GdkPixbuf) into 8-bit
// RGBA; a picture whose pixels would need more than `memory_limit` bytes is refused from its
// header, before decoding.
Result<RgbaImage> decode_run_length_bmp(std::span<const std::uint8_t> bytes, std::size_t memory_limit);

}  // namespace parlowen::pictures
