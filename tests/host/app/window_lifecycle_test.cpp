#include <gtest/gtest.h>

#include "app/window_lifecycle.hpp"
#include "base/json.hpp"
#include "host/support/fake_shell.hpp"

namespace parlowen {
namespace {

using Requests = std::vector<std::string>;

TEST(HideOnCloseTest, HidesMainAndQuickAndLetsOthersClose) {
  struct Case {
    const char* label;
    WindowEvent event;
    bool tray_shown;
    EventOutcome outcome;
    Requests requests;
  };
  const std::vector<Case> cases{
      {"main", WindowEvent::CloseRequested, true, EventOutcome::PreventDefault, {"hide main"}},
      {"quick", WindowEvent::CloseRequested, true, EventOutcome::PreventDefault, {"hide quick"}},
      // Without a tray icon a hidden main window could not be brought back.
      {"main", WindowEvent::CloseRequested, false, EventOutcome::PreventDefault, {"minimize main"}},
      {"quick", WindowEvent::CloseRequested, false, EventOutcome::PreventDefault, {"hide quick"}},
      {"ocr", WindowEvent::CloseRequested, true, EventOutcome::Proceed, {}},
      {"ocr", WindowEvent::CloseRequested, false, EventOutcome::Proceed, {}},
      {"main", WindowEvent::Focused, false, EventOutcome::Proceed, {}},
      {"main", WindowEvent::Destroyed, true, EventOutcome::Proceed, {}},
  };
  for (const auto& c : cases) {
    testing::FakeShell shell;
    shell.tray_visible = c.tray_shown;
    EXPECT_EQ(hide_on_close(shell, c.label, c.event), c.outcome) << c.label << " tray " << c.tray_shown;
    EXPECT_EQ(shell.requests(), c.requests) << c.label << " tray " << c.tray_shown;
  }
}

TEST(HideOnCloseTest, CancelsTheCloseEvenWhenHidingFails) {
  testing::FakeShell shell;
  shell.failing_request = "hide main";
  EXPECT_EQ(hide_on_close(shell, "main", WindowEvent::CloseRequested), EventOutcome::PreventDefault);
}

TEST(ShowMainWindowTest, SendsEveryRequestInOrderDespiteFailures) {
  testing::FakeShell shell;
  shell.windows = {"main"};
  shell.failing_request = "show main";
  show_main_window(shell);
  EXPECT_EQ(shell.requests(), (Requests{"show main", "unminimize main", "focus main"}));
}

TEST(ShowMainWindowTest, DoesNothingWithoutAMainWindow) {
  testing::FakeShell shell;
  shell.windows = {"quick"};
  show_main_window(shell);
  EXPECT_TRUE(shell.requests().empty());
}

TEST(JsonTextTest, InvalidUtf8IsReplacedNotThrown) {
  const Json value{{"text", std::string("ok \xff\xc3")}};
  std::string text;
  EXPECT_NO_THROW(text = to_json_text(value));
  EXPECT_EQ(text, "{\"text\":\"ok \xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace parlowen
