/*
 * Opens URLs through system_open_url and checks what the desktop's handler really receives. The
 * suite setup builds a temporary XDG tree, registers a shell script as the https handler and
 * points the environment at the tree. The test then names an output file in RECORD_TO, opens a URL
 * and waits in recorded() until the script has written that file. The script inherits the
 * environment, so the variables must be set before the URL is opened.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/opener.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// A private XDG tree whose only https handler records the arguments it was started with.
class OpenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("parlowen-opener-" + std::to_string(::getpid()));
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    const fs::path recorder = root / "record";
    // Each argument ends in a NUL, so spaces and newlines inside it survive. The rename at the end
    // keeps recorded() from reading a half-written file.
    std::ofstream(recorder) << "#!/bin/sh\nout=\"$RECORD_TO\"\nprintf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                               "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(root / "data/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  // The recorder's arguments, or nothing when it did not run within a minute (a generous bound
  // for the opener's chain of scripts on a busy machine).
  std::optional<std::vector<std::string>> recorded(const fs::path& file) {
    // 1200 waits of 50 ms make up the minute.
    for (int i = 0; i < 1200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(file)) return std::nullopt;
    std::ifstream in(file);
    std::string count;
    std::getline(in, count);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    EXPECT_EQ(std::to_string(args.size()), count);
    return args;
  }

  static inline fs::path root;
};

TEST_F(OpenerTest, UrlReachesTheHandlerAsOneUnchangedArgument) {
  // If a shell on the way expanded the second URL, touch would create the file pwned.
  const std::vector<std::string> urls{"https://example.org/path?q=1&r=2", "https://a b/\"q\" 'x' | ^ $(touch pwned)"};
  int n = 0;
  for (const auto& url : urls) {
    // Each URL needs a new file, because recorded() takes the file's existence as the end of the
    // run.
    const fs::path file = root / ("out-" + std::to_string(n++));
    setenv("RECORD_TO", file.c_str(), 1);
    ASSERT_TRUE(system_open_url(url).has_value());
    auto args = recorded(file);
    ASSERT_TRUE(args.has_value()) << url;
    EXPECT_EQ(*args, std::vector<std::string>{url});
  }
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace parlowen
