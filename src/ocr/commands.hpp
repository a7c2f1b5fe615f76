#pragma once

#include "base/answer.hpp"
#include "base/args.hpp"
#include "ocr/ocr_state.hpp"

namespace parlowen::ocr {

// The decoded picture of a file may take at most this much memory.
inline constexpr std::size_t kPictureMemoryLimit = 512ull * 1024 * 1024;

Answer ocr_capture(OcrContext context, const Args& args);
Answer ocr_get_screen(OcrContext context, const Args& args);
// Task: crops the chosen region, ends the picker, recognises; the text arrives as an event.
Answer ocr_region(OcrContext context, const Args& args);
Answer ocr_cancel(OcrContext context, const Args& args);
// Task: the recognised text of a picture file given as base64.
Answer ocr_file(Pictures& pictures, const Args& args);

// The text of a picture, scaled down for recognition first.
Result<std::string> recognize_picture(Pictures& pictures, RgbaImage image);

}  // namespace parlowen::ocr
