#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/answer.hpp"
#include "platform/rgba_image.hpp"

namespace parlowen {

// Work on pictures that needs no desktop: decoding files, encoding PNG, recognising text.
// Every call may come from any thread.
class Pictures {
 public:
  virtual ~Pictures() = default;
  // Decodes a picture file, its format told by its first bytes, into RGBA within
  // `memory_limit` bytes of decoded pixels.
  virtual Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) = 0;
  virtual Result<std::string> encode_png(const RgbaImage& image) = 0;
  // Recognises the text of a picture, lines joined with "\n"; calls may overlap.
  virtual Result<std::string> recognize_text(const RgbaImage& image) = 0;
};

}  // namespace parlowen
