/*
 * Checks the clean-up of request folders left by ended processes and the choice of the base folder
 * for new ones. Both tests build a private tree under the temporary folder, run the real functions
 * on it and remove it at the end. The clean-up is judged by the entries that survive, the choice
 * by the folder modes and path forms that are accepted. The second test changes XDG_RUNTIME_DIR
 * for the whole process and puts it back afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/request_files.hpp"

namespace parlowen::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// The pid of a process that has ended and been reaped.
pid_t ended_pid() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the test process, which would
  // otherwise run or be written twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The wait above matters: until it is reaped, an ended child is a zombie whose pid still tests
  // as existing.
  return child;
}

TEST(RequestFolders, OnlyTheFoldersOfEndedHostsAreRemoved) {
  // mkdtemp writes the final name over the six X characters, so it needs a writable string, which
  // then holds the path.
  std::string pattern = (fs::temp_directory_path() / "request-folders-test-XXXXXX").native();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  const std::string dead = std::to_string(ended_pid());
  // The parent is alive during the test and is not the caller, so a clean-up that spared only its
  // own pid would be caught.
  const std::string alive = std::to_string(::getppid());
  const fs::path elsewhere = base / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.txt") << "x";

  // Only the first name qualifies: a dead pid followed by a six-character suffix. The others have
  // a live pid, a five-character suffix, a word in place of the pid, and no pid at all.
  const std::vector<std::string> folders{"parlowen-" + dead + "-a1B2c3", "parlowen-" + alive + "-a1B2c3",
                                        "parlowen-" + dead + "-short", "parlowen-e2e-a1B2c3", "parlowen--a1B2c3"};
  for (const auto& name : folders) {
    fs::create_directories(base / name);
    // The folders are not empty, so removing the stale one has to take its contents along.
    std::ofstream(base / name / ("parlowen-" + dead + "-0-in.txt")) << "left";
  }
  std::ofstream(base / ("parlowen-" + dead + "-plain0")) << "a file, not a folder";
  // The file above and this link have fully matching names with a dead pid, so just their type can
  // save them. Following the link would delete keep.txt.
  fs::create_directory_symlink(elsewhere, base / ("parlowen-" + dead + "-link00"));

  remove_stale_request_dirs(base);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(base)) left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, UnorderedElementsAre("elsewhere", "parlowen-" + alive + "-a1B2c3", "parlowen-" + dead + "-short",
                                         "parlowen-e2e-a1B2c3", "parlowen--a1B2c3", "parlowen-" + dead + "-plain0",
                                         "parlowen-" + dead + "-link00"));
  EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
  fs::remove_all(base);
}

// A runtime folder that another user could enter would show them what is being translated.
TEST(RequestFolders, RequestsGoToTheSessionRuntimeFolderOnlyWhenItIsTheUsersAlone) {
  std::string pattern = (fs::temp_directory_path() / "runtime-folder-test-XXXXXX").native();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  const fs::path mine = base / "mine";
  const fs::path open_to_all = base / "open";
  const fs::path theirs = base / "theirs";
  // The modes are set explicitly below, because those of a new folder depend on the umask of
  // whoever runs the tests.
  for (const auto& dir : {mine, open_to_all, theirs}) fs::create_directory(dir);
  fs::permissions(mine, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(open_to_all, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  fs::permissions(theirs, fs::perms::owner_all, fs::perm_options::replace);
  // Giving a folder to another user normally needs privileges, so the check on a foreign owner
  // runs only where this succeeds.
  const bool has_theirs = ::chown(theirs.c_str(), ::getuid() + 1, ::getgid()) == 0;
  std::ofstream(base / "file") << "x";  // a file, not a folder

  struct Case {
    const char* value;
    bool taken;
  };
  // Named variables keep the paths alive; the cases below store bare pointers into them.
  const fs::path file = base / "file";
  const fs::path missing = base / "missing";
  const std::vector<Case> cases{{nullptr, false},         {"", false},
                                {"relative/run", false},  {file.c_str(), false},
                                {missing.c_str(), false}, {open_to_all.c_str(), false},
                                {mine.c_str(), true}};
  for (const auto& c : cases) {
    const auto found = user_runtime_dir(c.value);
    EXPECT_EQ(found.has_value(), c.taken) << (c.value ? c.value : "(unset)");
    if (found) {
      EXPECT_EQ(*found, fs::path(c.value));
    }
  }
  if (has_theirs) {
    EXPECT_FALSE(user_runtime_dir(theirs.c_str()).has_value());
  }

  // The value is copied before setenv, which may invalidate the pointer. The pointer itself still
  // tells unset from empty, so the variable can be restored to either state.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", mine.c_str(), 1);
  EXPECT_EQ(request_base(), mine);
  ::setenv("XDG_RUNTIME_DIR", open_to_all.c_str(), 1);
  // A folder open to others is not an error: requests then go to the temporary folder.
  EXPECT_EQ(request_base(), fs::temp_directory_path());
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace parlowen::engine
