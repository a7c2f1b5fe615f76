#include "platform/pictures/picture_codec.hpp"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/pictures/bmp_rle.hpp"

namespace parlowen::pictures {

namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Leptonica reports its own errors on standard error; ours travel as values instead.
void quiet_leptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

const char* format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::WebP: return "WebP";
    case PictureFormat::Unknown: break;
  }
  return "unknown";
}

// libtiff reads through these callbacks from the bytes in memory; it never writes.
struct TiffSource {
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (source->at >= source->bytes.size() || size <= 0) return 0;
  const auto count = std::min<toff_t>(static_cast<toff_t>(size), source->bytes.size() - source->at);
  std::memcpy(buffer, source->bytes.data() + source->at, count);
  source->at += count;
  return static_cast<tsize_t>(count);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes.size() : 0;
  source->at = base + offset;
  return source->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Leptonica's own TIFF reader refuses whole families of files, ImageMagick's 16-bit grey with
// alpha among them, so TIFF goes through libtiff's RGBA reader, which converts every
// photometric kind, bit depth and sample layout it knows. The first page is the picture.
Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes, std::size_t memory_limit) {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  TiffSource source{bytes};
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("picture", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                                        tiff_close, tiff_size, nullptr, nullptr));
  std::uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return failure("the TIFF header is damaged or incomplete");
  }
  const auto needed = static_cast<unsigned long long>(width) * height * 4ULL;
  if (needed > memory_limit) {
    return failure("Memory limit exceeded: a " + std::to_string(width) + " × " + std::to_string(height) +
                   " picture needs more than " + std::to_string(memory_limit / (1024 * 1024)) + " MiB");
  }
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), message)) {
    return failure(std::string("the TIFF picture cannot be decoded: ") + message);
  }
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return failure("the TIFF data is damaged or cannot be decoded");
  }
  RgbaImage image{width, height, std::vector<std::uint8_t>(raster.size() * 4)};
  std::uint8_t* out = image.pixels.data();
  for (const std::uint32_t pixel : raster) {
    // The reader hands out colours premultiplied by alpha; the other formats carry them straight.
    const unsigned alpha = TIFFGetA(pixel);
    auto straight = [alpha](unsigned value) {
      return static_cast<std::uint8_t>(alpha == 0 || alpha == 255 ? value : std::min(255u, (value * 255 + alpha / 2) / alpha));
    };
    *out++ = straight(TIFFGetR(pixel));
    *out++ = straight(TIFFGetG(pixel));
    *out++ = straight(TIFFGetB(pixel));
    *out++ = static_cast<std::uint8_t>(alpha);
  }
  return image;
}

}  // namespace

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts_with(bytes, "\xff\xd8\xff")) return PictureFormat::Jpeg;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return PictureFormat::Gif;
  if (starts_with(bytes, "BM")) return PictureFormat::Bmp;
  if (starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4))) {
    return PictureFormat::Tiff;
  }
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return PictureFormat::WebP;
  return PictureFormat::Unknown;
}

Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes, std::size_t memory_limit) {
  quiet_leptonica();
  const PictureFormat format = sniff_picture_format(bytes);
  if (format == PictureFormat::Unknown) return failure("The image format could not be determined");
  // A picture of a few kilobytes may unpack to the whole limit, and its decoding holds two or
  // three copies of the pixels at its peak: decodes run one at a time, so that peak is held
  // once however many pictures arrive together.
  static std::mutex one_decode_at_a_time;
  std::lock_guard turn(one_decode_at_a_time);
  if (format == PictureFormat::Tiff) return decode_tiff(bytes, memory_limit);
  if (format == PictureFormat::Bmp && is_run_length_bmp(bytes)) return decode_run_length_bmp(bytes, memory_limit);
  const char* name = format_name(format);

  l_int32 file_format = 0, width = 0, height = 0, bits = 0, samples = 0, colormap = 0;
  if (pixReadHeaderMem(bytes.data(), bytes.size(), &file_format, &width, &height, &bits, &samples, &colormap) != 0 ||
      width <= 0 || height <= 0) {
    return failure(std::string("the ") + name + " header is damaged or incomplete");
  }
  const auto needed = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4ULL;
  if (needed > memory_limit) {
    return failure("Memory limit exceeded: a " + std::to_string(width) + " × " + std::to_string(height) +
                   " picture needs more than " + std::to_string(memory_limit / (1024 * 1024)) + " MiB");
  }

  PixPtr source(pixReadMem(bytes.data(), bytes.size()));
  if (!source) return failure(std::string("the ") + name + " data is damaged or cannot be decoded");
  const bool has_alpha = pixGetDepth(source.get()) == 32 && pixGetSpp(source.get()) == 4;
  PixPtr rgb(pixConvertTo32(source.get()));
  if (!rgb) return failure(std::string("the ") + name + " picture could not be converted to RGBA");

  RgbaImage image;
  image.width = static_cast<std::uint32_t>(pixGetWidth(rgb.get()));
  image.height = static_cast<std::uint32_t>(pixGetHeight(rgb.get()));
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  const l_uint32* data = pixGetData(rgb.get());
  const l_int32 words_per_line = pixGetWpl(rgb.get());
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const l_uint32* line = data + static_cast<std::size_t>(row) * static_cast<std::size_t>(words_per_line);
    for (std::uint32_t column = 0; column < image.width; ++column) {
      const l_uint32 word = line[column];
      *out++ = static_cast<std::uint8_t>(word >> 24);
      *out++ = static_cast<std::uint8_t>(word >> 16);
      *out++ = static_cast<std::uint8_t>(word >> 8);
      *out++ = has_alpha ? static_cast<std::uint8_t>(word) : 255;
    }
  }
  return image;
}

Result<std::string> encode_png(const RgbaImage& image) {
  quiet_leptonica();
  if (image.width == 0 || image.height == 0) return failure("cannot encode an empty picture as PNG");
  if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return failure("the pixel buffer is shorter than the picture");
  }
  PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 32));
  if (!pix) return failure("could not allocate the PNG picture");
  pixSetSpp(pix.get(), 4);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 words_per_line = pixGetWpl(pix.get());
  const std::uint8_t* in = image.pixels.data();
  for (std::uint32_t row = 0; row < image.height; ++row) {
    l_uint32* line = data + static_cast<std::size_t>(row) * static_cast<std::size_t>(words_per_line);
    for (std::uint32_t column = 0; column < image.width; ++column, in += 4) {
      line[column] = (l_uint32{in[0]} << 24) | (l_uint32{in[1]} << 16) | (l_uint32{in[2]} << 8) | l_uint32{in[3]};
    }
  }
  l_uint8* encoded = nullptr;
  size_t size = 0;
  if (pixWriteMemPng(&encoded, &size, pix.get(), 0.0f) != 0 || encoded == nullptr) {
    return failure("the PNG encoder failed");
  }
  std::string png(reinterpret_cast<const char*>(encoded), size);
  lept_free(encoded);
  return png;
}

}  // namespace parlowen::pictures
