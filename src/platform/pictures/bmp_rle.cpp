#include "platform/pictures/bmp_rle.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/glib/glib_owner.hpp"
#include "platform/glib/gobject_ref.hpp"

namespace parlowen::pictures {

namespace {

constexpr std::size_t kInfoHeaderAt = 14;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

bool is_run_length_bmp(std::span<const std::uint8_t> bytes) {
  // The compression field sits in every info header from the 40-byte one up; the 12-byte
  // core header of OS/2 files has none.
  if (bytes.size() < kInfoHeaderAt + 20 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (le32(bytes, kInfoHeaderAt) < 40) return false;
  const std::uint32_t compression = le32(bytes, kInfoHeaderAt + 16);
  return compression == kRle8 || compression == kRle4;
}

Result<RgbaImage> decode_run_length_bmp(std::span<const std::uint8_t> bytes, std::size_t memory_limit) {
  if (!is_run_length_bmp(bytes)) return failure("the BMP header is damaged or incomplete");
  // Height is negative for a top-down picture.
  const auto width = static_cast<std::int32_t>(le32(bytes, kInfoHeaderAt + 4));
  const auto height = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(bytes, kInfoHeaderAt + 8))));
  if (width <= 0 || height <= 0) return failure("the BMP header is damaged or incomplete");
  const auto needed = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4ULL;
  if (needed > memory_limit) {
    return failure("Memory limit exceeded: a " + std::to_string(width) + " × " + std::to_string(height) +
                   " picture needs more than " + std::to_string(memory_limit / (1024 * 1024)) + " MiB");
  }

  GError* raw_error = nullptr;
  auto loader = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("bmp", &raw_error));
  GErrorOwner error(raw_error);
  if (!loader) return failure(std::string("the BMP picture cannot be decoded: ") + (error ? error->message : "no BMP loader"));
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error);
  if (written) {
    gdk_pixbuf_loader_close(loader.get(), &raw_error);
  } else {
    // Closing after a failed write only reports the failure again; the first message tells.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  error.reset(raw_error);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (error || decoded == nullptr) {
    return failure(std::string("the BMP data is damaged or cannot be decoded") + (error ? std::string(": ") + error->message : ""));
  }
  auto rgba = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return failure("the BMP picture could not be converted to RGBA");
  }
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  image.pixels.resize(row_bytes * image.height);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guint8* line = pixels + row * stride;
    std::copy(line, line + row_bytes, image.pixels.begin() + static_cast<std::ptrdiff_t>(row * row_bytes));
  }
  return image;
}

}  // namespace parlowen::pictures
