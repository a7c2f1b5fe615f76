/*
 * Stands in for the picture services in tests: decoding and encoding go to the real codec, while
 * recognition is noted as a size such as 300x120 and then answered by a replaceable recognizer.
 */
#include "host/support/fake_pictures.hpp"

#include "platform/pictures/picture_codec.hpp"

namespace parlowen::testing {

Result<RgbaImage> FakePictures::decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) {
  return pictures::decode_picture(bytes, memory_limit);
}

Result<std::string> FakePictures::encode_png(const RgbaImage& image) { return pictures::encode_png(image); }

Result<std::string> FakePictures::recognize_text(const RgbaImage& image) {
  {
    std::lock_guard lock(mutex_);
    recognized_.push_back(std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  // Called after the lock is released, so a slow recognizer does not hold up recognized().
  return recognizer(image);
}

std::vector<std::string> FakePictures::recognized() const {
  std::lock_guard lock(mutex_);
  return recognized_;
}

}  // namespace parlowen::testing
