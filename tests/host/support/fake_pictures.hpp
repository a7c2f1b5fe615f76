#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pictures.hpp"

namespace parlowen::testing {

// Pictures decoded and encoded for real, read by `recognizer`; the sizes it was given are kept.
class FakePictures : public Pictures {
 public:
  Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) override;
  Result<std::string> encode_png(const RgbaImage& image) override;
  Result<std::string> recognize_text(const RgbaImage& image) override;

  // "WxH" of each picture recognised, in order.
  std::vector<std::string> recognized() const;

  std::function<Result<std::string>(const RgbaImage&)> recognizer = [](const RgbaImage&) -> Result<std::string> {
    return std::string();
  };

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> recognized_;
};

}  // namespace parlowen::testing
