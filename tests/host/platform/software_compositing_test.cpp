#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace parlowen
