#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/support/app_commands.hpp"
#include "jobstate/job_files.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using testing::Answers;

class JobCommandsTest : public testing::AppCommandsTest {
 protected:
  JobCommandsTest() : AppCommandsTest("parlowen-jobcmd") {}
};

// Saves are not awaited by the page, so a burst of them for one key must end as the last one
// sent, and a clear sent after them must not be undone by a late rename. Saves of another key
// run beside them.
TEST_F(JobCommandsTest, CommandsOfOneKeyRunInArrivalOrder) {
  Answers answers;
  std::size_t n = 0;
  const int saves = 40;
  for (int i = 0; i < saves; ++i) {
    // Sizes shrink so that an out-of-order rename would leave a visibly different text.
    std::string json = "[[\"part " + std::to_string(i) + "\",\"" + std::string((saves - i) * 20000, 'x') + "\"]]";
    dispatch("job_save", {{"key", "doc.docx|10|spa_Latn"}, {"json", json}}, answers.at(n++));
    dispatch("job_save", {{"key", "other|1|deu_Latn"}, {"json", json}}, answers.at(n++));
  }
  const std::size_t loaded_at = n;
  dispatch("job_load", {{"key", "doc.docx|10|spa_Latn"}}, answers.at(n++));
  dispatch("job_clear", {{"key", "other|1|deu_Latn"}}, answers.at(n++));
  const std::size_t reloaded_at = n;
  dispatch("job_load", {{"key", "other|1|deu_Latn"}}, answers.at(n++));

  auto got = answers.wait(n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(got[i].has_value()) << i;
    ASSERT_TRUE(*got[i]) << i << ": " << got[i]->error();
  }
  const std::string last = "[[\"part 39\",\"" + std::string(20000, 'x') + "\"]]";
  ASSERT_TRUE((*got[loaded_at])->is_string());
  EXPECT_EQ((*got[loaded_at])->get<std::string>(), last);
  EXPECT_TRUE((*got[reloaded_at])->is_null());
  EXPECT_FALSE(fs::exists(profile.data_folder() / "jobs" / jobstate::job_file_name("other|1|deu_Latn")));
}

// The page sends a run's first save whole and every later one as what changed, without
// waiting: the appends land after the save and in the order they were sent.
TEST_F(JobCommandsTest, AppendsOfOneKeyFollowTheirSaveInArrivalOrder) {
  Answers answers;
  std::size_t n = 0;
  const std::string key = "book.epub|99|spa_Latn";
  dispatch("job_save", {{"key", key}, {"json", "[[\"old\",\"x\"]]"}}, answers.at(n++));
  dispatch("job_save", {{"key", key}, {"json", "[[\"first " + std::string(400000, 'f') + "\",\"F\"]]"}}, answers.at(n++));
  std::string expected = "[[\"first " + std::string(400000, 'f') + "\",\"F\"]]";
  for (int i = 0; i < 30; ++i) {
    const std::string line = "[[\"part " + std::to_string(i) + "\",\"P\"]]";
    dispatch("job_append", {{"key", key}, {"json", line}}, answers.at(n++));
    expected += "\n" + line;
  }
  const std::size_t loaded_at = n;
  dispatch("job_load", {{"key", key}}, answers.at(n++));
  auto got = answers.wait(n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(*got[i]) << i << ": " << got[i]->error();
  EXPECT_EQ((*got[loaded_at])->get<std::string>(), expected);
}

TEST_F(JobCommandsTest, FailuresAnswerWithTheFileMessage) {
  fs::create_directories(profile.data_folder() / "jobs" / jobstate::job_file_name("k"));  // a folder in its place
  Answers answers;
  dispatch("job_load", {{"key", "k"}}, answers.at(0));
  dispatch("job_clear", {{"key", "k"}}, answers.at(1));
  dispatch("job_save", {{"key", "k"}}, answers.at(2));
  auto got = answers.wait(3);
  ASSERT_FALSE(*got[0]);
  EXPECT_EQ(got[0]->error().rfind("could not read the job file: ", 0), 0u) << got[0]->error();
  ASSERT_FALSE(*got[1]);
  EXPECT_EQ(got[1]->error().rfind("could not clear the job file: ", 0), 0u) << got[1]->error();
  ASSERT_FALSE(*got[2]);
  EXPECT_NE(got[2]->error().find("json"), std::string::npos) << got[2]->error();
}

}  // namespace
}  // namespace parlowen
