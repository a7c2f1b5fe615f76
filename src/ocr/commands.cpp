#include "ocr/commands.hpp"

#include <exception>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "ocr/region.hpp"
#include "ocr/scan.hpp"

namespace parlowen::ocr {

namespace {

constexpr const char* kNoCapture = "no screen capture in progress";

bool blank(const std::string& text) {
  // Unicode white space that recognition may leave: ASCII blanks, NBSP and the U+2000 block.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == ' ' || (byte >= '\t' && byte <= '\r')) continue;
    if (text.compare(i, 2, "\xc2\xa0") == 0 || text.compare(i, 2, "\xc2\x85") == 0) {
      i += 1;
      continue;
    }
    if (text.compare(i, 2, "\xe2\x80") == 0 && i + 2 < text.size()) {
      const auto third = static_cast<unsigned char>(text[i + 2]);
      if (third <= 0x8a || third == 0xa8 || third == 0xa9 || third == 0xaf) {
        i += 2;
        continue;
      }
    }
    if (text.compare(i, 3, "\xe3\x80\x80") == 0 || text.compare(i, 3, "\xe2\x81\x9f") == 0 ||
        text.compare(i, 3, "\xe1\x9a\x80") == 0) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

Answer ocr_capture(OcrContext context, const Args&) {
  start_capture(context);
  return Json(nullptr);
}

Answer ocr_get_screen(OcrContext context, const Args&) {
  std::lock_guard lock(context.state.mutex);
  if (!context.state.screen) return failure(kNoCapture);
  return Json(base64_encode(TRY(context.pictures.encode_png(*context.state.screen))));
}

Result<std::string> recognize_picture(Pictures& pictures, RgbaImage image) {
  return pictures.recognize_text(fit_for_ocr(std::move(image)));
}

Answer ocr_region(OcrContext context, const Args& args) {
  const double x = TRY(args.number("x"));
  const double y = TRY(args.number("y"));
  const double w = TRY(args.number("w"));
  const double h = TRY(args.number("h"));

  RgbaImage region_picture;
  {
    std::lock_guard lock(context.state.mutex);
    if (!context.state.screen) return failure(kNoCapture);
    RgbaImage screen = std::move(*context.state.screen);
    context.state.screen.reset();
    const PixelRegion region = region_from_fractions(x, y, w, h, screen.width, screen.height);
    if (!recognisable(region)) {
      close_region_picker(context.shell);
      show_main_window(context.shell);
      return Json(nullptr);
    }
    region_picture = crop(screen, region);
  }
  close_region_picker(context.shell);
  show_main_window(context.shell);

  Result<std::string> text = failure("");
  try {
    text = recognize_picture(context.pictures, std::move(region_picture));
  } catch (const std::exception& error) {
    // The picker that asked is gone, so the main window must hear of the loss too.
    const std::string message = std::string("ocr task failed: ") + error.what();
    context.shell.emit("ocr-error", Json(message));
    return failure(message);
  }
  if (!text) {
    context.shell.emit("ocr-error", Json(text.error()));
  } else if (blank(*text)) {
    context.shell.emit("ocr-error", Json("No text was recognized in that region"));
  } else {
    context.shell.emit("ocr-translate", Json(*text));
  }
  return Json(nullptr);
}

Answer ocr_cancel(OcrContext context, const Args&) {
  {
    std::lock_guard lock(context.state.mutex);
    context.state.screen.reset();
  }
  close_region_picker(context.shell);
  show_main_window(context.shell);
  return Json(nullptr);
}

Answer ocr_file(Pictures& pictures, const Args& args) {
  auto bytes = base64_decode(TRY(args.string("imageBase64")));
  if (!bytes) return failure("could not read that picture: " + bytes.error());
  auto picture = pictures.decode_picture(*bytes, kPictureMemoryLimit);
  if (!picture) return failure("that file is not an image this app can read: " + picture.error());
  bytes->clear();
  bytes->shrink_to_fit();
  return Json(TRY(recognize_picture(pictures, std::move(*picture))));
}

}  // namespace parlowen::ocr
