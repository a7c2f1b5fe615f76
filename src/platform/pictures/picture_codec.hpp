#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/answer.hpp"
#include "platform/rgba_image.hpp"

namespace parlowen::pictures {

// The formats a picture file may have; anything else is refused before decoding.
enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, WebP };

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes);

// Decodes PNG, JPEG, GIF, BMP, TIFF or WebP into 8-bit RGBA; a picture whose decoded pixels
// would need more than `memory_limit` bytes is refused from its header, before decoding.
// Decodes run one at a time, whichever threads call.
Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit);

// An 8-bit RGBA PNG of the picture.
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace parlowen::pictures
