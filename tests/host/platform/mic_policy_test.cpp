/*
 * Runs page addresses through the microphone permission check and compares the verdicts with a
 * table, then checks on its own how the host is picked out of an address. The verdict depends on
 * an exact host from the allowed list, so a look-alike such as localhost.evil.example is refused.
 * No state passes between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mic_policy.hpp"

namespace parlowen {
namespace {

TEST(MicrophonePolicy, AllowsOnlyTheApplicationsOwnLocalHosts) {
  const std::vector<std::string> allowed = {"localhost", "127.0.0.1", "parlowen.localhost"};
  struct Case {
    const char* uri;
    bool allowed;
  };
  const Case cases[] = {
      {"parlowen://localhost/index.html", true},
      {"http://localhost:5173/", true},
      {"http://LOCALHOST/index.html", true},
      {"http://127.0.0.1:41234/?window=main", true},
      {"https://parlowen.localhost/index.html#translate", true},
      {"http://user@localhost/", true},
      {"http://evil.example@localhost:8080/", true},
      // The part before the last at sign is a user name, not the host.
      {"http://localhost@evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"https://evil.example/localhost", false},
      {"http://127.0.0.2/", false},
      {"localhost/index.html", false},
      {"http:///index.html", false},
      {"http://:8080/", false},
      {"", false},
  };
  // One expectation serves the whole table, so the URI in the message tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(microphone_request_allowed(c.uri, allowed), c.allowed) << c.uri;
}

TEST(MicrophonePolicy, ReadsTheHostWithoutUserPortPathOrCase) {
  EXPECT_EQ(permission_request_host("HTTP://Me:pw@Host.Example:99/a?b#c"), "host.example");
  EXPECT_EQ(permission_request_host("parlowen://localhost?x"), "localhost");
  // Text without a scheme gives the empty host, not an error.
  EXPECT_EQ(permission_request_host("no scheme"), "");
}

}  // namespace
}  // namespace parlowen
