#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/font_families.hpp"

namespace parlowen {
namespace {

// A family fontconfig lists on this machine, whatever fonts it has.
std::string some_installed_family() {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::string family;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && family.empty(); ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch) {
      family = reinterpret_cast<const char*>(name);
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return family;
}

TEST(FontFamilyInstalled, TellsAListedFamilyFromAMissingOne) {
  const std::string family = some_installed_family();
  ASSERT_FALSE(family.empty()) << "fontconfig lists no font on this machine";
  EXPECT_TRUE(font_family_installed(family)) << family;
  std::string shouted = family;
  for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_TRUE(font_family_installed(shouted)) << "family names match whatever their case";
  // fontconfig answers a missing name with its default font; that is not the family.
  EXPECT_FALSE(font_family_installed("Parlowen No Such Family"));
  EXPECT_FALSE(font_family_installed("Parlowen No Such Family")) << "the kept answer";
}

}  // namespace
}  // namespace parlowen
