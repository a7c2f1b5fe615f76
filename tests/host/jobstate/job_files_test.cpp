#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/support/private_profile.hpp"
#include "jobstate/job_files.hpp"

namespace parlowen::jobstate {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class JobFilesTest : public ::testing::Test {
 protected:
  fs::path folder() const { return root.path() / "profile" / ".parlowen" / "jobs"; }
  ::parlowen::testing::PrivateProfile root{"parlowen-jobs"};
};

struct NameCase {
  const char* key;
  const char* name;
};

// The first three are the documented worked values; the others pin the unsigned treatment of
// bytes above 0x7F (a signed char would sign-extend them before the XOR).
TEST(JobFileName, HashesTheKeysUtf8BytesAsUnsigned) {
  const NameCase cases[] = {
      {"", "cbf29ce484222325.json"},
      {"a", "af74d84c8601ec8c.json"},
      {"abc", "1922bb190541574b.json"},
      {"\xc3\xa9", "64b79a07b7181e01.json"},   // é precomposed
      {"e\xcc\x81", "b3c5db18ee802e1f.json"},  // é decomposed: another key
      {"r\xc3\xa9sum\xc3\xa9.docx|52311|spa_Latn", "5a92e4b67eaefbfc.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(job_file_name(c.key), c.name) << c.key;
  }
}

TEST_F(JobFilesTest, SaveReplacesLoadReturnsTheTextUnchangedClearRemoves) {
  ASSERT_TRUE(write_job_file(folder(), "abc", "[[\"long first content\",\"x\"]]"));
  EXPECT_EQ(read_bytes(folder() / "1922bb190541574b.json"), "[[\"long first content\",\"x\"]]");
  ASSERT_TRUE(write_job_file(folder(), "abc", "not json {"));
  auto loaded = read_job_file(folder(), "abc");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->value_or("none"), "not json {");
  EXPECT_FALSE(fs::exists(folder() / "1922bb190541574b.json.part"));

  ASSERT_TRUE(remove_job_file(folder(), "abc"));
  loaded = read_job_file(folder(), "abc");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(remove_job_file(folder(), "abc"));  // already gone is still success
}

// A save sends the whole job once; later saves send only the parts finished since, each a line
// of its own after it, so a load reads them all back in order.
TEST_F(JobFilesTest, AppendAddsEachTextAsALineAfterTheSavedOne) {
  ASSERT_TRUE(write_job_file(folder(), "abc", "[[\"a\",\"A\"]]"));
  ASSERT_TRUE(append_job_file(folder(), "abc", "[[\"b\",\"B\"]]"));
  ASSERT_TRUE(append_job_file(folder(), "abc", "[[\"c\",\"C\"],[\"d\",\"D\"]]"));
  EXPECT_EQ(read_job_file(folder(), "abc")->value_or(""), "[[\"a\",\"A\"]]\n[[\"b\",\"B\"]]\n[[\"c\",\"C\"],[\"d\",\"D\"]]");

  // Without a saved job the first line is empty, and the folder is made.
  ASSERT_TRUE(append_job_file(folder(), "fresh", "[[\"x\",\"X\"]]"));
  EXPECT_EQ(read_job_file(folder(), "fresh")->value_or(""), "\n[[\"x\",\"X\"]]");

  // A save replaces every appended line.
  ASSERT_TRUE(write_job_file(folder(), "abc", "[[\"z\",\"Z\"]]"));
  EXPECT_EQ(read_job_file(folder(), "abc")->value_or(""), "[[\"z\",\"Z\"]]");
}

TEST_F(JobFilesTest, AppendFailuresNameTheStep) {
  fs::create_directories(folder() / job_file_name("k"));  // a folder where the job file should be
  auto appended = append_job_file(folder(), "k", "[]");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().rfind("could not write the job file: ", 0), 0u) << appended.error();

  fs::remove_all(root.path() / "profile" / ".parlowen");
  write_bytes(root.path() / "profile" / ".parlowen", "a file where the folder should be");
  appended = append_job_file(folder(), "k", "[]");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().rfind("could not create " + folder().string() + ": ", 0), 0u) << appended.error();
}

TEST_F(JobFilesTest, LoadAndClearOfAnUnsavedKeyCreateNoFolder) {
  auto loaded = read_job_file(folder(), "never saved");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(remove_job_file(folder(), "never saved"));
  EXPECT_FALSE(fs::exists(root.path() / "profile"));
}

TEST_F(JobFilesTest, LoadRefusesBytesThatAreNotUtf8) {
  fs::create_directories(folder());
  write_bytes(folder() / job_file_name("k"), "[\"\xff\xfe\"]");
  auto loaded = read_job_file(folder(), "k");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().rfind("could not read the job file: ", 0), 0u) << loaded.error();
}

TEST_F(JobFilesTest, FolderThatCannotBeCreatedIsNamedInTheMessage) {
  fs::create_directories(root.path() / "profile");
  write_bytes(root.path() / "profile" / ".parlowen", "a file where the folder should be");
  auto saved = write_job_file(folder(), "k", "[]");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().rfind("could not create " + folder().string() + ": ", 0), 0u) << saved.error();
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
}

// Records the steps of a save and fails the one it is told to, doing the others for real.
class ScriptedFiles : public FileSteps {
 public:
  explicit ScriptedFiles(std::string fail_at = "") : fail_at_(std::move(fail_at)) {}
  std::vector<std::string> steps;

  std::error_code create_folders(const fs::path& folder) override {
    return step("create", [&] { return FileSteps::create_folders(folder); });
  }
  std::error_code open_for_write(const fs::path& path, int& fd) override {
    return step("open " + path.filename().string(), [&] { return FileSteps::open_for_write(path, fd); });
  }
  std::error_code write_all(int fd, std::string_view bytes) override {
    return step("write", [&] { return FileSteps::write_all(fd, bytes); });
  }
  std::error_code flush_to_disk(int fd) override {
    return step("flush", [&] { return FileSteps::flush_to_disk(fd); });
  }
  std::error_code close(int fd) override {
    return step("close", [&] { return FileSteps::close(fd); });
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    return step("rename " + from.filename().string() + " " + to.filename().string(),
                [&] { return FileSteps::rename(from, to); });
  }

 private:
  template <class Real>
  std::error_code step(const std::string& name, Real real) {
    steps.push_back(name);
    if (name.rfind(fail_at_, 0) == 0 && !fail_at_.empty()) {
      // The real close still runs so no descriptor leaks; the failure is what the step reports.
      if (name == "close") real();
      return std::error_code(EIO, std::system_category());
    }
    return real();
  }
  std::string fail_at_;
};

TEST_F(JobFilesTest, WritesThePartFileFlushesItThenRenamesIt) {
  ScriptedFiles files;
  ASSERT_TRUE(write_job_file(folder(), "abc", "[]", files));
  const std::vector<std::string> expected{"create",
                                          "open 1922bb190541574b.json.part",
                                          "write",
                                          "flush",
                                          "close",
                                          "rename 1922bb190541574b.json.part 1922bb190541574b.json"};
  EXPECT_EQ(files.steps, expected);
}

struct FailedStepCase {
  const char* step;
  const char* message_start;
};

TEST_F(JobFilesTest, AFailedStepLeavesThePreviousJobFile) {
  const FailedStepCase cases[] = {
      {"open", "could not write the job file: "},
      {"write", "could not write the job file: "},
      {"flush", "could not flush the job file: "},
      {"close", "could not write the job file: "},
      {"rename", "could not finish the job file: "},
  };
  ASSERT_TRUE(write_job_file(folder(), "k", "[[\"old\",\"alt\"]]"));
  for (const auto& c : cases) {
    ScriptedFiles files(c.step);
    auto saved = write_job_file(folder(), "k", "[[\"new\",\"nuevo\"]]", files);
    ASSERT_FALSE(saved) << c.step;
    EXPECT_EQ(saved.error().rfind(c.message_start, 0), 0u) << c.step << ": " << saved.error();
    EXPECT_NE(saved.error().find("(os error 5)"), std::string::npos) << saved.error();
    EXPECT_EQ(read_job_file(folder(), "k")->value_or(""), "[[\"old\",\"alt\"]]") << c.step;
    // A partial file is never renamed over the job file.
    if (std::string(c.step) != "rename") {
      for (const auto& step : files.steps) EXPECT_NE(step.rfind("rename", 0), 0u) << c.step;
    }
  }
}

// A child saves two alternating contents of different sizes as fast as it can; it is killed
// with SIGKILL at a moment the parent picks by reading the child's progress. The job file must
// always be one of the two complete texts.
TEST_F(JobFilesTest, KillDuringAStormOfSavesNeverLeavesATornFile) {
  const std::string small = "[[\"" + std::string(70000, 's') + "\",\"t\"]]";
  const std::string large = "[[\"" + std::string(900000, 'L') + "\",\"t\"]]";
  for (int round = 0; round < 6; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      for (int n = 0;; ++n) {
        if (!write_job_file(folder(), "storm", n % 2 == 0 ? small : large)) ::_exit(3);
        char tick = 'x';
        if (::write(progress[1], &tick, 1) != 1) ::_exit(4);
      }
    }
    ::close(progress[1]);
    // Let the child finish a number of saves that differs by round, then kill it mid-storm.
    for (int seen = 0; seen < 3 + round * 2;) {
      char tick;
      ssize_t got = ::read(progress[0], &tick, 1);
      ASSERT_EQ(got, 1) << "the saving child ended early";
      ++seen;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string stored = read_bytes(folder() / job_file_name("storm"));
    EXPECT_TRUE(stored == small || stored == large) << "round " << round << ": " << stored.size() << " bytes";
  }
}

}  // namespace
}  // namespace parlowen::jobstate
