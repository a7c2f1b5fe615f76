#include "platform/pictures/system_pictures.hpp"

#include "platform/pictures/picture_codec.hpp"
#include "platform/pictures/text_recognition.hpp"

namespace parlowen::pictures {

Result<RgbaImage> SystemPictures::decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) {
  return pictures::decode_picture(bytes, memory_limit);
}

Result<std::string> SystemPictures::encode_png(const RgbaImage& image) { return pictures::encode_png(image); }

Result<std::string> SystemPictures::recognize_text(const RgbaImage& image) { return pictures::recognize_text(image); }

}  // namespace parlowen::pictures
