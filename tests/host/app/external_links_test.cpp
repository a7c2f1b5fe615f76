#include <gtest/gtest.h>

#include "app/external_links.hpp"
#include "host/support/fake_shell.hpp"

namespace parlowen {
namespace {

class OpenExternalTest : public ::testing::Test {
 protected:
  testing::FakeShell shell;

  Answer open(const Json& args) {
    Payload payload{args};
    return open_external(shell, Args("open_external", payload));
  }
};

TEST_F(OpenExternalTest, RefusesAnythingButTheSecurePrefix) {
  for (const char* url : {"HTTPS://x", "http://x", "mailto:a@b", "/help", "https:/", "", " https://x"}) {
    EXPECT_EQ(open(Json{{"url", url}}), failure("only https links open externally")) << url;
  }
  EXPECT_TRUE(shell.opened().empty());
}

TEST_F(OpenExternalTest, HandsTheUrlOverUnchanged) {
  const std::vector<std::string> urls{"https://", "https://a b/\"q\" 'x' & | ^ $(id) `id`"};
  for (const auto& url : urls) EXPECT_EQ(open(Json{{"url", url}}), Json(nullptr));
  EXPECT_EQ(shell.opened(), urls);
}

TEST_F(OpenExternalTest, ReportsArgumentAndOpenerFailures) {
  EXPECT_EQ(open(Json{{"url", 5}}),
            failure("invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string"));
  shell.open_failure = "no browser";
  EXPECT_EQ(open(Json{{"url", "https://x"}}), failure("no browser"));
}

}  // namespace
}  // namespace parlowen
