/*
 * Checks how a page's background colour is turned into a fixed form and kept for the next start.
 * The first test feeds CSS texts to the parser, which gives lower-case #rrggbb or nothing; the
 * second stores colours in a private profile and reads them back, each step building on the file
 * left by the one before.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/profile.hpp"
#include "host/support/private_profile.hpp"
#include "platform/window_background.hpp"

namespace parlowen {
namespace {

TEST(WindowBackground, TakesOnlyAnOpaqueColourAsAPageComputesIt) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // Each channel becomes two hex digits: 11, 14, 19 gives 0b, 0e, 13.
  const Case cases[] = {
      {"rgb(11, 14, 19)", "#0b0e13"},
      {"rgb(246,244,239)", "#f6f4ef"},
      {"#0B0E13", "#0b0e13"},
      {"rgba(0, 0, 0, 0)", std::nullopt},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(1, 2)", std::nullopt},
      {"rgb(1, 2, 3) ; window { }", std::nullopt},
      {"#0b0e1", std::nullopt},
      {"red", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(opaque_css_color(c.text), c.expected) << c.text;
}

TEST(WindowBackground, KeepsTheLastReportedColourForTheNextStart) {
  testing::PrivateProfile profile;
  EXPECT_EQ(stored_window_background(), std::nullopt);
  store_window_background("rgb(11, 14, 19)");
  EXPECT_EQ(stored_window_background(), "#0b0e13");
  // A report that is no colour keeps the last one.
  store_window_background("transparent");
  EXPECT_EQ(stored_window_background(), "#0b0e13");
  store_window_background("rgb(246, 244, 239)");
  EXPECT_EQ(stored_window_background(), "#f6f4ef");
  // Written past the storing function, so this shows that reading validates the file's content
  // too.
  std::ofstream(data_dir() / "window-background", std::ios::trunc) << "url(x)\n";
  EXPECT_EQ(stored_window_background(), std::nullopt);
}

}  // namespace
}  // namespace parlowen
