#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/support/fake_shell.hpp"
#include "host/support/private_profile.hpp"
#include "jobstate/job_files.hpp"
#include "lib/dispatcher.hpp"

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// Answers of many calls, collected from whatever threads give them.
class Answers {
 public:
  Responder at(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (answers_.size() <= index) answers_.resize(index + 1);
    return Responder([this, index](const Answer& answer) {
      std::lock_guard lock(mutex_);
      answers_[index] = answer;
      ++count_;
      ready_.notify_all();
    });
  }
  std::vector<std::optional<Answer>> wait(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(ready_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; }));
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<Answer>> answers_;
  std::size_t count_ = 0;
};

class JobCommandsTest : public ::testing::Test {
 protected:
  void dispatch(const std::string& command, Json args, Responder respond) {
    Invocation call{command, Payload{std::move(args)}, "main", std::move(respond)};
    ASSERT_TRUE(dispatch_command(app, call));
  }

  testing::PrivateProfile profile{"parlowen-jobcmd"};
  testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime{std::chrono::milliseconds(500)};
  App app{shell, context, &runtime};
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
