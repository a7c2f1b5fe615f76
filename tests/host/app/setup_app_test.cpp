#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "app/setup_app.hpp"
#include "host/support/fake_pictures.hpp"
#include "host/support/fake_shell.hpp"

namespace parlowen {
namespace {

using Requests = std::vector<std::string>;

struct SetupFixture : ::testing::Test {
  testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  ocr::OcrState ocr_state;
  testing::FakePictures pictures;
  App app{shell, context, &runtime, nullptr, &ocr_state, &pictures};
  std::jthread watchdog;
};

TEST_F(SetupFixture, TheIdleWatchdogRunsInTheThreadItsOwnerEnds) {
  app.engine_core = std::make_shared<engine::EngineCore>();
  const std::weak_ptr<engine::EngineCore> core = app.engine_core;
  ASSERT_TRUE(setup_app(app, watchdog));
  ASSERT_TRUE(watchdog.joinable());
  app.engine_core.reset();
  EXPECT_FALSE(core.expired()) << "the running watchdog keeps the engine state";
  // A stop ends the wait between two turns at once, not after the 30 s interval.
  watchdog.request_stop();
  watchdog.join();
  EXPECT_TRUE(core.expired()) << "nothing of the watchdog outlives its thread";
}

TEST_F(SetupFixture, InstallsTheMicrophonePolicyOnMainThenRegistersBothHotkeysInOrderThenBuildsTheTray) {
  shell.windows = {"main"};
  ASSERT_TRUE(setup_app(app, watchdog));
  EXPECT_EQ(shell.requests(), (Requests{"microphone policy main", "hotkey translate", "hotkey scan",
                                        "tray main-tray \"Parlowen\" show=Show Parlowen quit=Quit icon"}));
}

TEST_F(SetupFixture, AMicrophonePolicyThatCannotBeInstalledLetsStartUpGoOnWithOneLine) {
  shell.windows = {"main"};
  shell.failing_request = "microphone policy main";
  ::testing::internal::CaptureStderr();
  const auto result = setup_app(app, watchdog);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result);
  EXPECT_EQ(err, "parlowen: could not install webview permission policy: the platform refused microphone policy main\n");
  EXPECT_EQ(shell.requests().back(), "tray main-tray \"Parlowen\" show=Show Parlowen quit=Quit icon");
}

TEST_F(SetupFixture, WithoutAMainWindowThePolicyIsSkippedSilently) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(app, watchdog));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(shell.requests().front(), "hotkey translate");
}

TEST_F(SetupFixture, AFailingStepStopsTheSetupWithItsText) {
  struct Case {
    const char* failing;
    Requests requests;
  };
  const std::vector<Case> cases{
      {"hotkey translate", {"microphone policy main", "hotkey translate"}},
      {"hotkey scan", {"microphone policy main", "hotkey translate", "hotkey scan"}},
  };
  for (const auto& c : cases) {
    testing::FakeShell failing;
    failing.windows = {"main"};
    failing.failing_request = c.failing;
    App failing_app{failing, context, &runtime, nullptr, &ocr_state, &pictures};
    std::jthread unused;
    auto result = setup_app(failing_app, unused);
    ASSERT_FALSE(result) << c.failing;
    EXPECT_EQ(result.error(), std::string("the platform refused ") + c.failing);
    EXPECT_EQ(failing.requests(), c.requests) << "no tray after a failed hotkey";
  }
}

TEST_F(SetupFixture, TrayItemsShowTheMainWindowOrQuitWithZero) {
  shell.windows = {"main"};
  on_tray_menu_event(app, "show");
  on_tray_menu_event(app, "unknown");
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(shell.requests(), (Requests{"show main", "unminimize main", "focus main", "exit 0"}));
}

TEST_F(SetupFixture, TheScanKeyWithAPickerOpenOnlyFocusesItAndReadsNoClipboard) {
  // A picker already open only takes the focus; the clipboard is not read.
  shell.windows = {"main", "ocr"};
  shell.clipboard_failure = "must not be read";
  handle_shortcut(app, Hotkey::Scan);
  EXPECT_EQ(shell.requests(), (Requests{"focus ocr"}));
}

}  // namespace
}  // namespace parlowen
