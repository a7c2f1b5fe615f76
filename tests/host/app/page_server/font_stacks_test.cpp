#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/page_server/font_stacks.hpp"

namespace parlowen {
namespace {

struct Case {
  const char* what;
  std::string css;
  std::string expected;
};

// This machine has Inter and Noto Sans Arabic, nothing else by name, and its fontconfig finds
// a font for ui-monospace but none for system-ui.
bool installed(std::string_view family) {
  return family == "Inter" || family == "Noto Sans Arabic" || family == "ui-monospace";
}

TEST(KeepInstalledFonts, DropsOnlyMissingNamedFamiliesFromFontTokens) {
  const std::vector<Case> cases{
      {"quoted and bare names, system-ui dropped like a name, generics kept in place",
       R"(:root{--cb-font-body:"Inter","Segoe UI",system-ui,-apple-system,"Noto Sans Arabic",Georgia,sans-serif;--x:1})",
       R"(:root{--cb-font-body:"Inter","Noto Sans Arabic",sans-serif;--x:1})"},
      {"spaced source form, several tokens, a ui- keyword that resolves kept first",
       ":root {\n  --cb-font-mono: ui-monospace, \"Cascadia Code\", monospace;\n  --cb-font-display: 'General Sans', Inter, sans-serif;\n}",
       ":root {\n  --cb-font-mono:ui-monospace,monospace;\n  --cb-font-display:Inter,sans-serif;\n}"},
      {"only generics left", R"(a{--cb-font-body:"Missing",system-ui,sans-serif,emoji})", R"(a{--cb-font-body:sans-serif,emoji})"},
      {"!important survives", R"(a{--cb-font-serif:"Missing",serif !important})", R"(a{--cb-font-serif:serif!important})"},
      {"the last declaration before a closing brace", R"(a{--cb-font-body:"Missing",Inter})", R"(a{--cb-font-body:Inter})"},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_installed_fonts(c.css, installed), c.expected) << c.what;
}

TEST(KeepInstalledFonts, LeavesAnythingElseAsWritten) {
  const std::vector<std::string> unchanged{
      // uses of a token, other properties and other custom properties
      R"(body{font-family:var(--cb-font-body);font:12px "Missing",serif;--other:"Missing",serif})",
      // a longer name that only contains the prefix
      R"(a{--x-cb-font-body:"Missing",serif;--cb-font-bodyish-no-colon})",
      // not a plain list of names: a function, an unclosed quote, an empty entry
      R"(a{--cb-font-body:var(--base),"Missing",serif})",
      R"(a{--cb-font-body:"Missing,serif})",
      R"(a{--cb-font-body:"Missing",,serif})",
      // nothing would be left
      R"(a{--cb-font-body:"Missing","Gone"})",
      // nothing to drop
      R"(a{--cb-font-body:"Inter",sans-serif})",
      // a declaration cut off at the end of the sheet
      R"(a{--cb-font-body:"Missing",serif)",
  };
  for (const auto& css : unchanged) EXPECT_EQ(keep_installed_fonts(css, installed), css) << css;
}

TEST(KeepInstalledFonts, AsksOnceAboutEachNameOrUiKeywordAndNeverAboutGenerics) {
  std::multiset<std::string> asked;
  const auto recording = [&asked](std::string_view family) {
    asked.emplace(family);
    return false;
  };
  keep_installed_fonts(
      R"(a{--cb-font-body:"Inter",System-UI,serif,Emoji;--cb-font-mono:"JetBrains Mono",ui-monospace,MONOSPACE})",
      recording);
  EXPECT_EQ(asked, (std::multiset<std::string>{"Inter", "System-UI", "JetBrains Mono", "ui-monospace"}));
}

}  // namespace
}  // namespace parlowen
