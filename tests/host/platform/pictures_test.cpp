/*
 * Tests the picture codec and the text recognition on real bytes: pictures rendered by
 * ImageMagick, and small PNG and TIFF files assembled by hand where a header has to claim
 * something its data does not hold. Rendered pictures go through decode_picture into RGBA pixels,
 * which are checked directly or passed on to recognize_text. The memory and thread tests read this
 * process's figures from /proc, so they depend on Linux. Tests of the language choice set locale
 * variables for the length of a scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <zlib.h>

#include "host/support/private_profile.hpp"
#include "host/support/rendered_text.hpp"
#include "platform/pictures/picture_codec.hpp"
#include "platform/pictures/text_recognition.hpp"

namespace parlowen::pictures {
namespace {

// The size cases are built around this limit of 536870912 bytes: 16384 × 8192 × 4 is exactly that,
// and one more row goes over it.
constexpr std::size_t kLimit = 512ull * 1024 * 1024;

using ::parlowen::testing::ScopedEnv;

// A PNG whose header claims width × height, with one tiny, valid chunk sequence after it.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  // After these 8 signature bytes the IHDR length is at offset 8, its type at 12, its data at 16
  // and its CRC at 29. black_png patches the result by these offsets, so the layout must not
  // change without it.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The stored length counts the data alone, while the CRC covers type and data. That is why both
  // are joined in body first and the length is written separately.
  auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
    put32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk("IHDR", header);
  // With no IDAT chunk between header and end, a decoder that accepts the claimed size must still
  // fail for want of pixels.
  chunk("IEND", {});
  return png;
}

TEST(PictureCodecTest, DecodesEveryFormatByItsBytesIntoOpaqueRgba) {
  for (const char* format : {"png", "jpeg", "gif", "bmp3", "webp"}) {
    auto bytes = testing::render_text("Sample", format);
    ASSERT_FALSE(bytes.empty()) << "ImageMagick cannot write " << format;
    // The decoder is given no format name, so it has to recognise each picture from its content.
    auto picture = decode_picture(bytes, kLimit);
    ASSERT_TRUE(picture) << format << ": " << picture.error();
    EXPECT_GT(picture->width, 100u) << format;
    ASSERT_EQ(picture->pixels.size(), std::size_t{picture->width} * picture->height * 4) << format;
    // The white border's top-left pixel, converted from whatever colour type the file had.
    EXPECT_EQ(std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 255, 255, 255}))
        << format;
  }
}

// ImageMagick writes a palette picture with `-compress RLE` as RLE8, which Leptonica refuses;
// its pixels must come out as those of the same picture stored plainly.
TEST(PictureCodecTest, DecodesRunLengthBmpLikeThePlainOne) {
  // Both pictures are palette images with the same text and size, so only the compression differs
  // between them.
  const auto plain = testing::render_text("Sample", "bmp3", 40, "-type Palette");
  const auto packed = testing::render_text("Sample", "bmp3", 40, "-type Palette -compress RLE");
  ASSERT_FALSE(plain.empty());
  // The compression field takes up bytes 30 to 33, and the size fields changed further down lie
  // before it.
  ASSERT_GT(packed.size(), 34u);
  ASSERT_EQ(packed[30], 1) << "ImageMagick did not write RLE8";
  auto expected = decode_picture(plain, kLimit);
  auto picture = decode_picture(packed, kLimit);
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width, expected->width);
  EXPECT_EQ(picture->height, expected->height);
  EXPECT_TRUE(picture->pixels == expected->pixels) << "the run-length picture decodes to other pixels";

  // A claimed size over the limit is refused from the header, before any decoding.
  auto huge = packed;
  // Width is at offset 18 and height at 22, both little-endian. The bytes 00 00 01 00 read as
  // 65536, so the picture claims 65536 × 65536 × 4 bytes, which is 16 GiB.
  for (std::size_t at : {18u, 22u}) {
    huge[at] = 0x00;
    huge[at + 1] = 0x00;
    huge[at + 2] = 0x01;
    huge[at + 3] = 0x00;
  }
  auto refused = decode_picture(huge, kLimit);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Memory limit exceeded"), std::string::npos) << refused.error();
}

// ImageMagick's TIFF of a label is 16-bit grey with alpha, which Leptonica's reader refuses;
// the other kinds are the usual scanner and export outputs.
TEST(PictureCodecTest, DecodesTheTiffKindsThatToolsWrite) {
  struct Case {
    const char* name;
    const char* options;
  };
  const std::vector<Case> cases{
      {"16-bit grey with alpha", ""},
      {"8-bit grey, LZW", "-alpha off -depth 8 -compress lzw"},
      {"RGB, Deflate", "-alpha off -type TrueColor -depth 8 -compress zip"},
      {"RGBA, 16 bits, big-endian", "-type TrueColorAlpha -endian msb"},
      {"CMYK", "-alpha off -colorspace CMYK -depth 8"},
      {"bilevel, Group 4", "-alpha off -monochrome -compress group4"},
      {"palette, PackBits", "-alpha off -type Palette -compress rle"},
  };
  for (const auto& c : cases) {
    auto bytes = testing::render_text("Sample", "tiff", 40, c.options);
    ASSERT_FALSE(bytes.empty()) << c.name;
    // Checking the format first separates a picture that was not recognised as TIFF from one that
    // was recognised but not decoded.
    ASSERT_EQ(sniff_picture_format(bytes), PictureFormat::Tiff) << c.name;
    auto picture = decode_picture(bytes, kLimit);
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    ASSERT_GT(picture->width, 100u) << c.name;
    ASSERT_EQ(picture->pixels.size(), std::size_t{picture->width} * picture->height * 4) << c.name;
    // Top left is the white border; the middle row crosses the black glyphs.
    EXPECT_EQ(std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 255, 255, 255}))
        << c.name;
    // Byte offset of the row at half the height. The widening to size_t comes before the
    // multiplication, so the product is not computed in 32 bits.
    const std::size_t middle = std::size_t{picture->height / 2} * picture->width * 4;
    int darkest = 255;
    // A step of 4 looks at the red byte of each pixel, which is enough to find black glyphs on
    // white.
    for (std::size_t i = middle; i < middle + std::size_t{picture->width} * 4; i += 4) {
      darkest = std::min<int>(darkest, picture->pixels[i]);
    }
    // A decoder that returned a blank white picture would pass the border check above and fail
    // here.
    EXPECT_LT(darkest, 64) << c.name << ": no glyph on the middle row";
  }
}

// A little-endian TIFF whose one directory claims width × height 8-bit grey in one strip.
std::vector<std::uint8_t> tiff_claiming(std::uint32_t width, std::uint32_t height) {
  // Byte order mark, the TIFF number 42, and the offset of the first directory: 8, directly behind
  // this header.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](std::uint32_t v) {
    tiff.push_back(static_cast<std::uint8_t>(v));
    tiff.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  // tag, type (3 short, 4 long), value
  const std::vector<std::array<std::uint32_t, 3>> entries{
      {256, 4, width}, {257, 4, height}, {258, 3, 8},   {259, 3, 1},
      {262, 3, 1},     {273, 4, 200},    {278, 4, height}, {279, 4, width * height},
  };
  // The directory starts with its entry count. Entries stand in ascending tag order, as TIFF
  // demands, and describe uncompressed grey pixels in a single strip that starts at byte 200.
  put16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    put16(tag);
    put16(type);
    // Number of values in the entry; with one value, it fits into the entry itself and needs no
    // offset.
    put32(1);
    // The value field is 4 bytes wide. A short takes the first two and is padded with two zero
    // bytes, so every entry comes to 12 bytes.
    type == 3 ? (put16(value), put16(0)) : put32(value);
  }
  // A next-directory offset of zero ends the chain.
  put32(0);
  // Header and directory take 8 + 2 + 8 × 12 + 4 = 110 bytes. Padding to 200 ends the file exactly
  // where the strip should begin, so the header is complete and every pixel is missing.
  tiff.resize(200, 0);
  return tiff;
}

TEST(PictureCodecTest, RefusesUnknownDamagedAndOversizedPictures) {
  auto heic = testing::render_text("Sample", "heic");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto png = testing::render_text("Sample", "png");
  // Half of the file still holds the signature and the whole header, so the failure has to come
  // from the pixel data.
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  // The two header-only cases keep just enough to be recognised. The PNG stops after 12 bytes,
  // before its IHDR type, and the TIFF after 8, where its directory should start.
  const std::vector<Case> cases{
      {"empty", {}, "The image format could not be determined"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "The image format could not be determined"},
      {"heic", heic, "The image format could not be determined"},
      {"truncated png", truncated, "the PNG data is damaged or cannot be decoded"},
      {"header only", std::vector<std::uint8_t>(png.begin(), png.begin() + 12), "the PNG header is damaged or incomplete"},
      // 16384 × 8193 × 4 bytes is just over 512 MiB; refused from the header alone.
      {"over the limit", png_claiming(16384, 8193), "Memory limit exceeded: a 16384 × 8193 picture needs more than 512 MiB"},
      {"tiff over the limit", tiff_claiming(16384, 8193),
       "Memory limit exceeded: a 16384 × 8193 picture needs more than 512 MiB"},
      {"tiff without its pixels", tiff_claiming(64, 32), "the TIFF data is damaged or cannot be decoded"},
      {"tiff header only", {'I', 'I', 42, 0, 8, 0, 0, 0}, "the TIFF header is damaged or incomplete"},
  };
  for (const auto& c : cases) {
    auto picture = decode_picture(c.bytes, kLimit);
    ASSERT_FALSE(picture) << c.name;
    EXPECT_EQ(picture.error(), c.message) << c.name;
  }
  // Exactly at the limit the header passes; the missing pixel data then fails the decode.
  EXPECT_EQ(decode_picture(png_claiming(16384, 8192), kLimit).error(), "the PNG data is damaged or cannot be decoded");
}

// A valid black 8-bit RGB PNG of width × height: a few hundred kilobytes that unpack to
// width × height × 4 bytes and more while decoding.
std::vector<std::uint8_t> black_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> idat;
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
  // The same row is compressed again for each line of the picture; at a width of 6000 it has 18001
  // bytes.
  std::vector<std::uint8_t> row(std::size_t{width} * 3 + 1, 0);  // filter byte 0, then the pixels
  std::array<std::uint8_t, 65536> out{};
  // One pass more than there are rows: passes 0 to height - 1 each feed a row, and the last one
  // feeds nothing and finishes the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = last ? nullptr : row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // A completely filled output buffer means deflate may hold more, so it is called again until
    // some space is left over. Stopping earlier could cut off the end of the stream.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      // The size of the buffer less the space left is what this call produced.
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::vector<std::uint8_t> png = png_claiming(width, height);
  // An empty chunk is 12 bytes: length, type and CRC, 4 each.
  png.resize(png.size() - 12);  // IEND goes after the pixels
  // The offset is 8 for the signature, 8 for the chunk's length and type, and 9 for width, height
  // and bit depth. png_claiming wrote 6 (RGBA) here, but the rows have 3 bytes per pixel.
  png[8 + 8 + 9] = 2;           // colour type: RGB
  // The changed colour type makes the old CRC invalid. It covers the 4 type bytes and 13 data
  // bytes from offset 12, and so ends at 29, where the CRC itself is stored.
  const std::vector<std::uint8_t> header(png.begin() + 12, png.begin() + 12 + 17);
  const uLong header_crc = crc32(0, header.data(), static_cast<uInt>(header.size()));
  // Big-endian, as PNG stores its numbers: the first byte is the CRC shifted right by 24, the last
  // is unshifted.
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(header_crc >> (24 - 8 * i));
  auto put_chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
  };
  put_chunk("IDAT", idat);
  put_chunk("IEND", {});
  return png;
}

// A memory figure of this process in KiB: "VmRSS" now, or "VmHWM" the peak since the last reset.
std::size_t status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The text after the colon is blanks, a number and a unit; stoul skips the blanks and stops at
    // the unit.
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}
// Writing 5 makes Linux lower the recorded peak to the present resident size. The temporary stream
// is flushed and closed before the function returns, so the reset is done by the time the caller
// goes on.
bool reset_peak_resident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST(PictureCodecTest, PicturesDecodedTogetherPeakNoHigherThanOneAtATime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
  // Decoded to RGBA this is 144000000 bytes, about 137 MiB: within kLimit, yet large enough to
  // stand out from the rest of the process.
  const std::vector<std::uint8_t> png = black_png(6000, 6000);
  // The compressed input must stay small, so that the measured growth comes from decoding.
  ASSERT_LT(png.size(), std::size_t{1} << 20);
  // Returns in KiB how far the resident peak rose above the level before the decodes. The peak has
  // to be reset first, or an earlier and larger one would be reported.
  const auto peak_of = [&](int pictures) {
    const std::size_t before = status_kb("VmRSS");
    EXPECT_TRUE(reset_peak_resident());
    // The latch releases the threads together. Without it the first decode could end before the
    // last thread starts, and the test would pass without any contention.
    std::latch start(pictures);
    std::vector<std::thread> decoders;
    for (int i = 0; i < pictures; ++i) {
      decoders.emplace_back([&] {
        start.arrive_and_wait();
        auto picture = decode_picture(png, kLimit);
        EXPECT_TRUE(picture) << picture.error();
        if (picture) {
          EXPECT_EQ(picture->width, 6000u);
        }
      });
    }
    // The peak may be read only after all decodes have ended.
    for (auto& decoder : decoders) decoder.join();
    return status_kb("VmHWM") - before;
  };
  const std::size_t one = peak_of(1);
  const std::size_t three = peak_of(3);
  // Decoded at once, three pictures held about three times the one's peak.
  ASSERT_GT(one, 6000u * 6000u * 4 / 1024) << "the decode never held its pixels";
  // Three full pixel buffers held together would come to about three times the single peak. The
  // factor 2 leaves room for allocator noise and still catches that.
  EXPECT_LT(three, 2 * one) << "one picture peaked at " << one / 1024 << " MiB, three together at " << three / 1024
                            << " MiB";
}

TEST(PictureCodecTest, EncodesAPngThatDecodesToTheSamePixels) {
  // The alpha values include 0, 4, 128 and 253 over non-zero colours, so an encoder that dropped
  // alpha or premultiplied the colours would change the pixels.
  RgbaImage image{3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 255}};
  auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  // The encoder returns a string, while the decoder takes unsigned bytes.
  const std::vector<std::uint8_t> bytes(png->begin(), png->end());
  EXPECT_EQ(sniff_picture_format(bytes), PictureFormat::Png);
  auto back = decode_picture(bytes, kLimit);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->pixels, image.pixels);
  // A picture of zero size is refused and does not become an empty PNG.
  EXPECT_FALSE(encode_png(RgbaImage{}));
}

TEST(TextRecognitionTest, ReadsTheLinesOfARenderedPicture) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"first\nsecond\nthird", "first\nsecond\nthird"},
      {"The quick brown fox\njumps over the lazy dog.", "The quick brown fox\njumps over the lazy dog."},
  };
  // The OCR language follows the locale, so it is set to English here whatever the machine uses.
  ScopedEnv locale("LANG", "en_GB.UTF-8");
  for (const auto& c : cases) {
    for (const char* format : {"png", "tiff"}) {
      auto picture = decode_picture(testing::render_text(c.text, format), kLimit);
      ASSERT_TRUE(picture) << format << ": " << picture.error();
      auto text = recognize_text(*picture);
      ASSERT_TRUE(text) << format << ": " << text.error();
      // The comparison is exact, so a trailing newline after the last line would fail it.
      EXPECT_EQ(*text, c.expected) << format;
    }
  }
  // A picture without text gives an empty text, not a failure.
  RgbaImage blank{300, 120, std::vector<std::uint8_t>(300 * 120 * 4, 255)};
  // Comparing whole results demands success as well as an empty text.
  EXPECT_EQ(recognize_text(blank), Result<std::string>(std::string()));
}

TEST(TextRecognitionTest, NamesTheMissingLanguageDataAndAnEmptyPicture) {
  // The folder exists but holds no language data, so the failure is about missing languages.
  const auto empty = std::filesystem::temp_directory_path() / "parlowen-no-tessdata";
  std::filesystem::create_directories(empty);
  auto picture = decode_picture(testing::render_text("words", "png"), kLimit);
  ASSERT_TRUE(picture);
  {
    ScopedEnv folder("TESSDATA_PREFIX", empty.c_str());
    EXPECT_EQ(recognize_text(*picture).error(),
              "Tesseract has no OCR language installed for your language — install its language data, for example "
              "the package tesseract-ocr-eng");
  }
  std::filesystem::remove_all(empty);
  EXPECT_EQ(recognize_text(RgbaImage{}).error(), "Tesseract OCR failed: the picture is empty");
}

// Linux lists each thread of the process as one entry here, the calling thread included.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// OpenMP keeps a team's threads alive for their master thread's lifetime, so a recognition that
// handed its loops to a team leaves more threads behind than it found. A fresh thread has no team
// of its own yet, whatever earlier tests ran.
TEST(TextRecognitionTest, RunsOnTheCallingThreadAlone) {
  ScopedEnv locale("LANG", "en_GB.UTF-8");
  auto picture = decode_picture(testing::render_text("The quick brown fox\njumps over the lazy dog.", "png"), kLimit);
  ASSERT_TRUE(picture) << picture.error();
  std::size_t before = 0, after = 0;
  Result<std::string> text = failure("not run");
  // Both counts are taken inside the thread, while a team it had started would still be alive.
  // Counting after the join would miss it.
  std::thread caller([&] {
    before = thread_count();
    text = recognize_text(*picture);
    after = thread_count();
  });
  caller.join();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "The quick brown fox\njumps over the lazy dog.");
  // At most, not equal: threads left over from earlier tests may end in the meantime.
  EXPECT_LE(after, before);
}

TEST(TextRecognitionTest, ChoosesLanguagesFromTheLocaleThatHaveData) {
  struct Case {
    const char* language;
    const char* all;
    const char* lang;
    std::vector<std::string> expected;
  };
  // LANGUAGE may list several locales and its entries come before the one from LANG: fr:pt_BR with
  // de_DE gives fra, por, deu. LC_ALL outranks LANG, so C.UTF-8 gives eng despite the German LANG.
  // No locale at all also means eng, but an unknown one gives an empty list.
  const std::vector<Case> cases{
      {nullptr, nullptr, "de_DE.UTF-8", {"deu"}},
      {"fr:pt_BR", nullptr, "de_DE.UTF-8", {"fra", "por", "deu"}},
      {nullptr, "C.UTF-8", "de_DE.UTF-8", {"eng"}},
      {nullptr, nullptr, nullptr, {"eng"}},
      {nullptr, nullptr, "xx_YY", {}},
  };
  for (const auto& c : cases) {
    // LC_MESSAGES is passed as null in every case, so that a value from the tester's own
    // environment cannot decide the result.
    ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all), messages("LC_MESSAGES", nullptr),
        lang("LANG", c.lang);
    EXPECT_EQ(locale_languages(), c.expected) << (c.lang ? c.lang : "(none)");
  }
  const auto folder = std::filesystem::temp_directory_path() / "parlowen-tessdata-some";
  std::filesystem::create_directories(folder);
  // A single byte is enough here, since the languages are only chosen and no data is loaded.
  for (const char* name : {"deu.traineddata", "eng.traineddata"}) std::ofstream(folder / name) << "x";
  // The requested order is kept, fra drops out because it has no file, and the rest are joined
  // with the plus sign that Tesseract expects.
  EXPECT_EQ(usable_languages({"fra", "deu", "eng"}, folder), "deu+eng");
  // The folder also holds eng, but a language that was not asked for is not added.
  EXPECT_EQ(usable_languages({"fra"}, folder), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace parlowen::pictures
