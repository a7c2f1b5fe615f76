/*
 * Sends the batch output commands by name with JSON arguments and compares both the answers and
 * the files that appear below a private profile. Most tests take one answer at a time through
 * call, while the ordering test sends many commands through dispatch and collects their answers by
 * slot. The reveal tests put a script named xdg-open first on PATH, and it passes its arguments
 * back through a FIFO so that they can be compared exactly. batch_reveal accepts only a folder
 * that exists, so batch_open_folder has to come first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/support/app_commands.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using testing::Answers;

// Binary mode keeps NUL and 0xff as they are on disk. A file that cannot be opened gives an empty
// string and no error, so a match with non-empty text also proves that the file is there.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BatchCommandsTest : public testing::AppCommandsTest {
 protected:
  BatchCommandsTest() : AppCommandsTest("parlowen-batchcmd") {}
  // The output root lies below Documents only when the profile has that folder, and root() counts
  // on it.
  void SetUp() override { fs::create_directories(profile_ / "Documents"); }

  fs::path root() const { return profile_ / "Documents" / "Parlowen"; }

  const fs::path profile_ = profile.path();
};

// The page does not wait for a correction before the run's next write, and a.es.docx and
// a.es.txt share one temporary file: writes into one folder must keep their arrival order.
TEST_F(BatchCommandsTest, WritesIntoOneFolderRunOneAtATimeInArrivalOrder) {
  // Each command gets its own answer slot. n is the next free slot and, after the loop, the number
  // to wait for: 30 rounds of 3 writes give 90.
  Answers answers;
  std::size_t n = 0;
  const int rounds = 30;
  for (int i = 0; i < rounds; ++i) {
    // Sizes shrink so that a write overtaken by an older one leaves a visibly different file.
    const std::string body = std::to_string(i) + ":" + std::string((rounds - i) * 20000, 'x');
    // Round 0 carries 600,000 filler bytes and round 29 only 20,000. The first two writes go to
    // one folder and the third to another, so both folders have work arriving in turn.
    dispatch("batch_write", {{"folder", "Run.es"}, {"name", "a.es.docx"}, {"text", "docx " + body}}, answers.at(n++));
    dispatch("batch_write", {{"folder", "Run.es"}, {"name", "a.es.txt"}, {"text", "txt " + body}}, answers.at(n++));
    dispatch("batch_write", {{"folder", "Run.de"}, {"name", "a.de.txt"}, {"text", "de " + body}}, answers.at(n++));
  }
  auto got = answers.wait(n);
  // An empty slot means that no answer came, while a filled one may still hold an error. Both are
  // asserted before a result is read.
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(got[i].has_value()) << i;
    ASSERT_TRUE(*got[i]) << i << ": " << got[i]->error();
  }
  EXPECT_EQ((*got[0])->get<std::string>(), (root() / "Run.es" / "a.es.docx").string());
  // In the last round (30 - 29) * 20000 leaves 20,000 filler bytes behind the prefix "29:".
  const std::string last = std::to_string(rounds - 1) + ":" + std::string(20000, 'x');
  EXPECT_EQ(read_bytes(root() / "Run.es" / "a.es.docx"), "docx " + last);
  EXPECT_EQ(read_bytes(root() / "Run.es" / "a.es.txt"), "txt " + last);
  EXPECT_EQ(read_bytes(root() / "Run.de" / "a.de.txt"), "de " + last);
  EXPECT_FALSE(fs::exists(root() / "Run.es" / "a.es.docx.part~"));
  EXPECT_FALSE(fs::exists(root() / "Run.es" / "a.es.txt.part~"));
}

TEST_F(BatchCommandsTest, TextWinsOverBytesAndBytesAreWrittenExactly) {
  auto answer = call("batch_write", {{"folder", "B.es"}, {"name", "both.txt"}, {"text", "the text"}, {"bytes", {1, 2}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(read_bytes(root() / "B.es" / "both.txt"), "the text");

  // A null text counts as absent, so the bytes are used. They have zeros at both ends and a 255
  // that is not valid UTF-8, which handling them as text would damage.
  answer = call("batch_write", {{"folder", "B.es"}, {"name", "raw.docx"}, {"text", nullptr}, {"bytes", {0, 80, 75, 255, 0}}});
  ASSERT_TRUE(answer) << answer.error();
  // The length 5 is needed: made from the literal alone, the string would end at its leading NUL
  // and be empty.
  EXPECT_EQ(read_bytes(root() / "B.es" / "raw.docx"), std::string("\0PK\xff\0", 5));

  // The same five bytes again, this time in base64; the last group carries two bytes and so ends
  // in one padding sign.
  answer = call("batch_write", {{"folder", "B.es"}, {"name", "b64.docx"}, {"text", nullptr}, {"bytesBase64", "AFBL/wA="}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(read_bytes(root() / "B.es" / "b64.docx"), std::string("\0PK\xff\0", 5));

  // With neither text nor bytes the arguments are accepted and the write itself fails, so the
  // message names the output path and not an argument.
  answer = call("batch_write", {{"folder", "B.es"}, {"name", "none.txt"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "could not write " + (root() / "B.es" / "none.txt").string() + ": nothing to write");

  answer = call("batch_open_folder", {{"folder", "Letters.es"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->get<std::string>(), (root() / "Letters.es").string());
  EXPECT_TRUE(fs::is_directory(root() / "Letters.es"));
}

TEST_F(BatchCommandsTest, MalformedBytesAreRefusedAsArgumentErrors) {
  // 256 and -1 lie just outside the range 0 to 255 of a u8. The next two hold an element of the
  // wrong type, and the last two are not arrays at all.
  const std::pair<Json, std::string> cases[] = {
      {Json::array({0, 256}), "invalid value: integer `256`, expected u8"},
      {Json::array({-1}), "invalid value: integer `-1`, expected u8"},
      {Json::array({1.5}), "invalid type: floating point `1.5`, expected u8"},
      {Json::array({"a"}), "invalid type: string \"a\", expected u8"},
      {Json("AAEC"), "invalid type: string \"AAEC\", expected a sequence"},
      {Json::object(), "invalid type: map, expected a sequence"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(bytes.dump());
    auto answer = call("batch_write", {{"folder", "M.es"}, {"name", "m.txt"}, {"bytes", bytes}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid args `bytes` for command `batch_write`: " + reason);
    // Refused even beside a text that would have won.
    answer = call("batch_write", {{"folder", "M.es"}, {"name", "m.txt"}, {"text", "t"}, {"bytes", bytes}});
    EXPECT_FALSE(answer);
  }
  // One check after the loop covers all twelve calls, since any of them would have left this same
  // file.
  EXPECT_FALSE(fs::exists(root() / "M.es" / "m.txt"));

  // The last group of the first text lacks its padding. In the second, the star is character code
  // 42 at offset 2, counted from zero.
  const std::pair<Json, std::string> encoded[] = {
      {Json("AFBL/w"), "Invalid padding"},
      {Json("AF*L"), "Invalid symbol 42, offset 2."},
      {Json::array({0, 1}), "invalid type: sequence, expected a string"},
  };
  for (const auto& [text, reason] : encoded) {
    SCOPED_TRACE(text.dump());
    // A usable text goes along each time, so a bad encoding is refused even where it would not
    // have been needed.
    auto answer = call("batch_write", {{"folder", "M.es"}, {"name", "m.txt"}, {"text", "t"}, {"bytesBase64", text}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid args `bytesBase64` for command `batch_write`: " + reason);
  }
  EXPECT_FALSE(fs::exists(root() / "M.es" / "m.txt"));
}

// A stand-in opener on PATH that sends its arguments, NUL-separated, into a FIFO.
class RevealTest : public BatchCommandsTest {
 protected:
  void SetUp() override {
    BatchCommandsTest::SetUp();
    bin_ = profile_ / "bin";
    fs::create_directories(bin_);
    fifo_ = profile_ / "opened.fifo";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    // A NUL cannot occur inside an argument, so spaces and quotes are not mistaken for a boundary.
    // The temporary stream closes at the end of this statement, before anything runs the script.
    std::ofstream(bin_ / "xdg-open") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << fifo_.string() << "'\n";
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The script's folder comes first and the old PATH stays behind it. The optional lets the
    // variable be set here, once the folder exists, and replaced by a single test.
    path_.emplace("PATH", bin_.string() + ":" + (path ? path : ""));
    // Opened before any writer, so the opener's write never waits for this test.
    reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    // TearDown runs even when an assertion stopped SetUp early, and then reader_ is still -1.
    if (reader_ >= 0) ::close(reader_);
  }

  // The arguments the opener got, read until it closed the FIFO; nothing when it never wrote.
  std::optional<std::vector<std::string>> opened(std::chrono::seconds limit) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + limit;
    // On a FIFO opened without blocking, read gives 0 both before the first writer arrives and
    // after the last one has closed. This flag tells the two apart.
    bool wrote = false;
    for (;;) {
      // Worked out anew each round, so the limit holds for the whole wait and not for each poll.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd poll_fd{reader_, POLLIN, 0};
      if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t got = ::read(reader_, buffer, sizeof buffer);
      if (got > 0) {
        wrote = true;
        bytes.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 && wrote) {
        break;  // the writer closed its end
      } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      }
    }
    if (!wrote) return std::nullopt;
    std::vector<std::string> args;
    std::istringstream in(bytes);
    // The script puts a NUL after each argument, and getline gives no extra entry after the final
    // one, so one argument makes a vector of one.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  fs::path bin_;
  fs::path fifo_;
  std::optional<testing::ScopedEnv> path_;
  int reader_ = -1;
};

TEST_F(RevealTest, OpensTheOutputFolderAsOneArgument) {
  const std::string name = "Q3 \"final\" $(touch pwned) 'x'.es";
  ASSERT_TRUE(call("batch_open_folder", {{"folder", name}}));
  auto answer = call("batch_reveal", {{"folder", name}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  auto args = opened(std::chrono::seconds(30));
  ASSERT_TRUE(args.has_value()) << "the opener was not started";
  // The quotes and the dollar sign became underscores, while the spaces and parentheses stayed and
  // must not split the path.
  EXPECT_EQ(*args, std::vector<std::string>{(root() / "Q3 _final_ _(touch pwned) _x_.es").string()});
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RevealTest, RefusesAnythingButAFolder) {
  fs::create_directories(root());
  std::ofstream(root() / "notes.es") << "a file where the folder would be";
  // One name is a plain file and the other does not exist. Both get the same answer, so revealing
  // does not create a missing folder.
  for (const char* folder : {"notes.es", "never-made.es"}) {
    SCOPED_TRACE(folder);
    auto answer = call("batch_reveal", {{"folder", folder}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "could not open the folder: not a folder");
  }
  // An opener wrongly started above would be read before, or mixed with, this one.
  ASSERT_TRUE(call("batch_open_folder", {{"folder", "real.es"}}));
  ASSERT_TRUE(call("batch_reveal", {{"folder", "real.es"}}));
  auto args = opened(std::chrono::seconds(30));
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, std::vector<std::string>{(root() / "real.es").string()});
}

TEST_F(RevealTest, AnOpenerThatFindsNoHandlerIsReportedWithItsReason) {
  // As xdg-open ends on a desktop that has nothing to open a folder with.
  std::ofstream(bin_ / "xdg-open", std::ios::trunc)
      << "#!/bin/sh\necho 'starting' >&2\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  ASSERT_TRUE(call("batch_open_folder", {{"folder", "none.es"}}));
  auto answer = call("batch_reveal", {{"folder", "none.es"}});
  ASSERT_FALSE(answer);
  // The answer carries the second stderr line only: neither "starting" nor exit code 3 appears in
  // it.
  EXPECT_EQ(answer.error(),
            "could not open the folder: xdg-open: no method available for opening '" + (root() / "none.es").string() + "'");

  // With nothing on stderr, the exit code becomes the reason. Truncating the script keeps the
  // permissions SetUp gave it, so it can still run.
  std::ofstream(bin_ / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexit 4\n";
  answer = call("batch_reveal", {{"folder", "none.es"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "could not open the folder: xdg-open ended with exit code 4");
}

TEST_F(RevealTest, AnOpenerThatCannotStartIsReported) {
  // emplace ends the ScopedEnv from SetUp before it builds the new one. PATH then names only a
  // folder that this test does not create, so no xdg-open is found.
  path_.emplace("PATH", (profile_ / "empty").string());
  ASSERT_TRUE(call("batch_open_folder", {{"folder", "x.es"}}));
  auto answer = call("batch_reveal", {{"folder", "x.es"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "could not open the folder: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace parlowen
