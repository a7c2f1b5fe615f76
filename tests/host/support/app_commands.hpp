/*
 * Lets tests run commands on a complete App and wait for answers that may come from other threads.
 * A command goes through dispatch with a responder made by Answers, which stores the answer in a
 * numbered slot and wakes the waiting test; call() does this for a single command.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "host/support/fake_shell.hpp"
#include "host/support/private_profile.hpp"

namespace parlowen::testing {

// Answers of many calls, collected from whatever threads give them.
class Answers {
 public:
  // Slots grow on demand, so indexes may be asked for in any order. The responder keeps a pointer
  // to this object, which must therefore outlive the calls.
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
  // After 60 seconds the test is marked as failed and the slots are returned as they are,
  // unanswered ones empty.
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

// A whole App on a fake shell and a private profile, its commands run on a pool of its own.
class AppCommandsTest : public ::testing::Test {
 protected:
  explicit AppCommandsTest(std::string_view profile_prefix) : profile(profile_prefix) {}

  void dispatch(const std::string& command, Json args, Responder respond) {
    Invocation call{command, Payload{std::move(args)}, "main", std::move(respond)};
    // GoogleTest's ASSERT macros need a function returning void, which is why call() wraps this
    // one.
    ASSERT_TRUE(dispatch_command(app, call));
  }
  Answer call(const std::string& command, Json args) {
    Answers answers;
    dispatch(command, std::move(args), answers.at(0));
    auto got = answers.wait(1);
    return got[0].value_or(failure("no answer"));
  }

  PrivateProfile profile;
  FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime{std::chrono::milliseconds(500)};
  App app{shell, context, &runtime};
};

}  // namespace parlowen::testing
