#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/software_compositing.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;

TEST(SoftwareCompositing, FollowsTheRenderNodeAndMesasSoftwareSwitch) {
  const testing::PrivateProfile profile;
  const fs::path with_gpu = profile.path() / "dri-gpu";
  const fs::path card_only = profile.path() / "dri-card";
  fs::create_directories(with_gpu);
  fs::create_directories(card_only);
  std::ofstream(with_gpu / "card0").put('\n');
  std::ofstream(with_gpu / "renderD128").put('\n');
  std::ofstream(card_only / "card0").put('\n');

  struct Case {
    const char* mesa_software;
    fs::path dri;
    bool software;
  };
  const Case cases[] = {
      {nullptr, with_gpu, false},
      {"0", with_gpu, false},
      {"false", with_gpu, false},
      {"", with_gpu, false},
      {"1", with_gpu, true},
      {"TRUE", with_gpu, true},
      {"yes", with_gpu, true},
      // a card without a render node is a display only: Mesa draws in software
      {nullptr, card_only, true},
      {nullptr, profile.path() / "no-dri", true},
      {"0", profile.path() / "no-dri", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(composites_in_software(c.mesa_software, c.dri), c.software)
        << (c.mesa_software ? c.mesa_software : "(unset)") << " " << c.dri;
  }
}

// The switch is this process's environment, so each case sets it up and the test puts it back.
TEST(SoftwareCompositing, PaintsLayersOnTheProcessorInSoftwareWithCoresToSpareAndKeepsTheUsersChoice) {
  constexpr const char* kSwitch = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  const char* before = std::getenv(kSwitch);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

  struct Case {
    const char* set;  // the value before the call, null for unset
    bool software;
    unsigned cores;
    bool on;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, true, 4, true, "1"},
      {nullptr, true, 2, false, nullptr},
      {nullptr, false, 8, false, nullptr},
      // the user's own value is never replaced, whichever way the compositor draws
      {"0", true, 8, false, "0"},
      {"1", false, 8, true, "1"},
      {"yes", true, 1, true, "yes"},
  };
  for (const auto& c : cases) {
    if (c.set) ::setenv(kSwitch, c.set, 1);
    else ::unsetenv(kSwitch);
    const std::string label = std::string(c.set ? c.set : "(unset)") + (c.software ? " software " : " gpu ") +
                              std::to_string(c.cores) + " cores";
    EXPECT_EQ(paint_layers_on_processor(c.software, c.cores), c.on) << label;
    const char* after = std::getenv(kSwitch);
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt,
              c.after ? std::optional<std::string>(c.after) : std::nullopt)
        << label;
  }

  if (saved) ::setenv(kSwitch, saved->c_str(), 1);
  else ::unsetenv(kSwitch);
}

}  // namespace
}  // namespace parlowen
