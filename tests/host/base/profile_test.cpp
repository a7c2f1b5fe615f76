#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/profile.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen {
namespace {

using testing::ScopedEnv;

struct ProfileCase {
  const char* name;
  std::optional<std::string> userprofile;
  std::optional<std::string> home;
  std::string expected;
};

class ProfileDirTest : public ::testing::TestWithParam<ProfileCase> {};

// An empty USERPROFILE counts as unset: taken as it is, it would put the user's data in
// whatever folder the program was started from.
TEST_P(ProfileDirTest, TakesTheFirstVariableThatHasAValue) {
  const auto& c = GetParam();
  ScopedEnv userprofile("USERPROFILE", c.userprofile);
  ScopedEnv home("HOME", c.home);
  EXPECT_EQ(profile_dir(), std::filesystem::path(c.expected));
  EXPECT_EQ(data_dir(), std::filesystem::path(c.expected) / ".parlowen");
}

INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileDirTest,
    ::testing::Values(ProfileCase{"both", "/profiles/ana", "/home/ana", "/profiles/ana"},
                      ProfileCase{"only_home", std::nullopt, "/home/ana", "/home/ana"},
                      ProfileCase{"empty_userprofile", "", "/home/ana", "/home/ana"},
                      ProfileCase{"empty_both", "", "", "."},
                      ProfileCase{"neither", std::nullopt, std::nullopt, "."},
                      ProfileCase{"empty_home", "/profiles/ana", "", "/profiles/ana"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parlowen
