#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/answer.hpp"
#include "platform/rgba_image.hpp"

namespace parlowen::pictures {

// The folder of Tesseract's language data: TESSDATA_PREFIX, else the system's.
std::filesystem::path language_data_folder();

// Tesseract language names for the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), in
// order of preference; the C and POSIX locales, and no locale at all, count as English.
std::vector<std::string> locale_languages();

// Of `wanted`, those with language data in `folder`, joined with "+" as Tesseract takes them.
std::string usable_languages(const std::vector<std::string>& wanted, const std::filesystem::path& folder);

// The text of every recognised line, joined with "\n"; one engine per call, nothing shared.
Result<std::string> recognize_text(const RgbaImage& image);

}  // namespace parlowen::pictures
