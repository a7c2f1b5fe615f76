#pragma once

#include "platform/pictures.hpp"

namespace parlowen::pictures {

// The system's libraries: Leptonica (libtiff for TIFF) decodes and encodes, Tesseract reads.
class SystemPictures final : public Pictures {
 public:
  Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) override;
  Result<std::string> encode_png(const RgbaImage& image) override;
  Result<std::string> recognize_text(const RgbaImage& image) override;
};

}  // namespace parlowen::pictures
