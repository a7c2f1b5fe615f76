#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/constants.hpp"
#include "engine/installation_watch.hpp"
#include "engine_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;
using ::parlowen::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* NO_ENGINE = "the translation engine is not installed";
constexpr const char* NO_MODEL = "the translation model is not installed";

Json sentence(const std::string& text) { return {{"text", text}, {"target", "deu_Latn"}}; }

std::string answer_text(const Answer& answer) {
  return answer ? answer->get<std::string>() : "failure: " + answer.error();
}

// Installed as the installer puts it: a program of its own, not a link to one elsewhere.
class InstallationWatchTest : public EngineTest {
 public:
  // For the changes of the tables.
  using EngineTest::engine_folder;
  using EngineTest::make_file;
  using EngineTest::profile;

  fs::path program() const { return engine_folder() / "parlowen-engine-vk.exe"; }
  fs::path model() const { return engine_folder() / std::string(MODEL_FILE); }

  void install_copies() { install_all(false, EngineProgram::copied); }
};

struct Change {
  std::string label;
  std::function<void(InstallationWatchTest&)> make;
  const char* message;                                 // what the next look says
  std::function<void(InstallationWatchTest&)> prepare;  // before the first look, when given
};

class WatchedChangeTest : public InstallationWatchTest, public ::testing::WithParamInterface<Change> {};

// Whatever makes a fresh look fail ends the quiet, so no request is served past it.
TEST_P(WatchedChangeTest, EndsTheQuietAndTheNextLookSaysWhatIsMissing) {
  install_copies();
  if (GetParam().prepare) GetParam().prepare(*this);
  InstallationWatch watch;
  ASSERT_TRUE(watch.look());
  ASSERT_TRUE(watch.quiet());
  GetParam().make(*this);
  watch.hear();
  EXPECT_FALSE(watch.quiet());
  auto looked = watch.look();
  ASSERT_FALSE(looked);
  EXPECT_EQ(looked.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchedChangeTest,
    ::testing::Values(
        Change{"ModelRemoved", [](auto& t) { fs::remove(t.model()); }, NO_MODEL},
        Change{"ModelCutShort", [](auto& t) { fs::resize_file(t.model(), MODEL_BYTES - 1); }, NO_MODEL},
        Change{"ModelCutThroughAnotherLink",
               [](auto& t) {
                 fs::create_hard_link(t.model(), t.profile() / "other-link");
                 fs::resize_file(t.profile() / "other-link", 1);
               },
               NO_MODEL},
        Change{"ModelRenamedAway", [](auto& t) { fs::rename(t.model(), t.engine_folder() / "kept.gguf"); }, NO_MODEL},
        Change{"ModelReplacedByAnIncompleteOne",
               [](auto& t) {
                 t.make_file(t.engine_folder() / "partial", 10);
                 fs::rename(t.engine_folder() / "partial", t.model());
               },
               NO_MODEL},
        Change{"ProgramRemoved", [](auto& t) { fs::remove(t.program()); }, NO_ENGINE},
        Change{"EngineFolderRenamed",
               [](auto& t) { fs::rename(t.engine_folder(), t.engine_folder().string() + "-old"); }, NO_ENGINE},
        Change{"DataFolderRenamed",
               [](auto& t) { fs::rename(t.engine_folder().parent_path(), t.profile() / ".parlowen-old"); }, NO_ENGINE},
        Change{"FolderBetweenReplaced",
               [](auto& t) {
                 const fs::path data = t.engine_folder().parent_path();
                 fs::rename(data, t.profile() / ".parlowen-old");
                 fs::create_directories(data / "engine");
                 fs::copy_file(FAKE_ENGINE_PATH, t.program());
               },
               NO_MODEL},
        Change{"ProfileNamedElsewhere",
               [](auto& t) {
                 fs::create_directories(t.profile() / "empty");
                 ::setenv("USERPROFILE", (t.profile() / "empty").c_str(), 1);
               },
               NO_ENGINE},
        Change{"ProgramOverrideDropped", [](auto&) { ::unsetenv("PARLOWEN_ENGINE_CLI"); }, NO_ENGINE,
               [](auto& t) {
                 fs::rename(t.program(), t.profile() / "own-engine");
                 ::setenv("PARLOWEN_ENGINE_CLI", (t.profile() / "own-engine").c_str(), 1);
               }},
        Change{"ProgramOverrideRemoved", [](auto& t) { fs::remove(t.profile() / "own-engine"); }, NO_ENGINE,
               [](auto& t) {
                 fs::rename(t.program(), t.profile() / "own-engine");
                 ::setenv("PARLOWEN_ENGINE_CLI", (t.profile() / "own-engine").c_str(), 1);
               }}),
    [](const auto& info) { return info.param.label; });

// Both found files in one folder, and every folder above them, share the watch: changes to
// other entries are not changes to the installation.
TEST_F(InstallationWatchTest, OtherEntriesOnThePathsLeaveItQuiet) {
  install_copies();
  InstallationWatch watch;
  ASSERT_TRUE(watch.look());
  make_file(engine_folder() / "notes.txt", 3);
  fs::remove(engine_folder() / "notes.txt");
  make_file(profile() / "elsewhere" / "file", 3);
  fs::rename(profile() / "elsewhere", profile() / "moved");
  fs::remove_all(profile() / "moved");
  make_file(legacy_folder() / std::string(MODEL_FILE), MODEL_BYTES);
  fs::remove(legacy_folder() / std::string(MODEL_FILE));
  watch.hear();
  EXPECT_TRUE(watch.quiet());
}

// Through a link the lookup hangs on the link's target as well, which no watch of these
// folders hears of: such a path is never quiet, so every request looks afresh.
TEST_F(InstallationWatchTest, LinkedProgramIsLookedAtEveryTime) {
  install_all(false);
  InstallationWatch watch;
  ASSERT_TRUE(watch.look());
  EXPECT_FALSE(watch.quiet());
  EXPECT_TRUE(watch.look());
  EXPECT_FALSE(watch.quiet());
}

// Through the translate command, with a live daemon that still has the model loaded:
// the change is heard with the reply of the next request, which then fails with the install
// hint, and the daemon serves again once the files are back.
struct LiveChange {
  std::string label;
  std::function<void(InstallationWatchTest&)> make;
  std::function<void(InstallationWatchTest&)> undo;
  const char* message;
};

class LiveDaemonChangeTest : public InstallationWatchTest, public ::testing::WithParamInterface<LiveChange> {};

TEST_P(LiveDaemonChangeTest, NextRequestGetsTheInstallHint) {
  install_copies();
  EXPECT_EQ(answer_text(translate(sentence("one"))), "[fake deu_Latn] one");
  GetParam().make(*this);
  EXPECT_EQ(answer_text(translate(sentence("two"))), std::string("failure: ") + GetParam().message);
  GetParam().undo(*this);
  EXPECT_EQ(answer_text(translate(sentence("three"))), "[fake deu_Latn] three");
  EXPECT_EQ(engine_pids("serve").size(), 1U);
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
  EXPECT_THAT(states(), ElementsAre("starting", "ready"));
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiveDaemonChangeTest,
    ::testing::Values(
        LiveChange{"ModelRemoved", [](auto& t) { fs::rename(t.model(), t.profile() / "kept.gguf"); },
                   [](auto& t) { fs::rename(t.profile() / "kept.gguf", t.model()); }, NO_MODEL},
        LiveChange{"EngineFolderRenamed",
                   [](auto& t) { fs::rename(t.engine_folder(), t.profile() / "kept"); },
                   [](auto& t) { fs::rename(t.profile() / "kept", t.engine_folder()); }, NO_ENGINE},
        LiveChange{"ProfileNamedElsewhere",
                   [](auto& t) {
                     fs::create_directories(t.profile() / "empty");
                     ::setenv("USERPROFILE", (t.profile() / "empty").c_str(), 1);
                   },
                   [](auto& t) { ::setenv("USERPROFILE", t.profile().c_str(), 1); }, NO_ENGINE}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace parlowen::engine::testing
