#include "platform/pictures/text_recognition.hpp"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace parlowen::pictures {

namespace {

constexpr std::string_view kNoLanguage =
    "Tesseract has no OCR language installed for your language — install its language data, for example "
    "the package tesseract-ocr-eng";
constexpr std::string_view kFailed = "Tesseract OCR failed: ";

// ISO 639-1 codes of the locale and the names of Tesseract's language data.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kLanguageData{{
    {"af", "afr"}, {"ar", "ara"}, {"bg", "bul"}, {"bn", "ben"}, {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"},
    {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"fa", "fas"}, {"fi", "fin"},
    {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"it", "ita"},
    {"ja", "jpn"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"ms", "msa"}, {"nb", "nor"}, {"nl", "nld"},
    {"nn", "nor"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
    {"sl", "slv"}, {"sr", "srp"}, {"sv", "swe"}, {"sw", "swa"}, {"ta", "tam"}, {"th", "tha"}, {"tr", "tur"},
    {"uk", "ukr"}, {"ur", "urd"}, {"vi", "vie"}, {"zh", "chi_sim"},
}};

std::string_view data_name(std::string_view locale) {
  // "pt_BR.UTF-8@euro" → "pt"; "C" and "POSIX" mean the untranslated, English interface.
  const auto end = locale.find_first_of("_.@");
  const std::string_view code = locale.substr(0, end);
  if (code == "C" || code == "POSIX") return "eng";
  for (const auto& [iso, name] : kLanguageData) {
    if (iso == code) return name;
  }
  return {};
}

struct EngineDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};

// Tesseract's parallel loops ask OpenMP for fixed team sizes, which neither the core count nor
// omp_set_num_threads bounds, and each loop is so short that handing it to a team and the team's
// spinning afterwards cost more than the extra threads gain: a page takes longer than on one
// thread, and many times longer on a busy machine. With no active parallel level allowed, the
// loops run on the calling thread alone. The setting is the calling thread's own and is put back.
class SerialOpenMp {
 public:
  SerialOpenMp() : saved_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
  ~SerialOpenMp() { omp_set_max_active_levels(saved_); }
  SerialOpenMp(const SerialOpenMp&) = delete;
  SerialOpenMp& operator=(const SerialOpenMp&) = delete;

 private:
  int saved_;
};

}  // namespace

std::filesystem::path language_data_folder() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> locale_languages() {
  std::vector<std::string> languages;
  auto add = [&](std::string_view locale) {
    const std::string_view name = data_name(locale);
    if (name.empty()) return;
    for (const auto& known : languages) {
      if (known == name) return;
    }
    languages.emplace_back(name);
  };
  // LANGUAGE is a colon-separated list of preferences; the first set variable of the others wins.
  bool any_set = false;
  if (const char* list = std::getenv("LANGUAGE"); list != nullptr && *list != '\0') {
    any_set = true;
    std::string_view rest(list);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      any_set = true;
      add(value);
      break;
    }
  }
  // No locale at all is the C locale; a locale of an unknown language has no data to use.
  if (!any_set) add("C");
  return languages;
}

std::string usable_languages(const std::vector<std::string>& wanted, const std::filesystem::path& folder) {
  std::string joined;
  for (const auto& language : wanted) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / (language + ".traineddata"), error)) continue;
    if (!joined.empty()) joined += '+';
    joined += language;
  }
  return joined;
}

Result<std::string> recognize_text(const RgbaImage& image) {
  const std::filesystem::path folder = language_data_folder();
  const std::string languages = usable_languages(locale_languages(), folder);
  if (languages.empty()) return failure(std::string(kNoLanguage));
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return failure(std::string(kFailed) + "the picture is empty");
  }

  const SerialOpenMp serial;
  std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter> api(new tesseract::TessBaseAPI());
  // The engine's diagnostics would otherwise land on standard error for every call.
  api->SetVariable("debug_file", "/dev/null");
  if (api->Init(folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
    return failure(std::string(kFailed) + "could not load the language data " + languages + " from " +
                   folder.string());
  }
  // The same layout analysis as the command line's default.
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api->SetImage(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                static_cast<int>(image.width) * 4);
  api->SetSourceResolution(96);
  if (api->Recognize(nullptr) != 0) return failure(std::string(kFailed) + "recognition did not complete");

  std::string text;
  std::unique_ptr<tesseract::ResultIterator> lines(api->GetIterator());
  if (!lines) return text;
  do {
    std::unique_ptr<char[]> line(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!line) continue;
    std::string_view view(line.get());
    while (!view.empty() && (view.back() == '\n' || view.back() == ' ')) view.remove_suffix(1);
    if (view.empty()) continue;
    if (!text.empty()) text += '\n';
    text += view;
  } while (lines->Next(tesseract::RIL_TEXTLINE));
  return text;
}

}  // namespace parlowen::pictures
