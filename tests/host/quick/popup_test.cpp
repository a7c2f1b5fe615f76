/*
 * Drives the quick popup against a fake shell that records each window request as text, so a test
 * can compare the whole sequence. Tests set the shell's windows, clipboard and refusals first,
 * then call show_quick_popup or a command. An existing popup is served within the call, whereas a
 * new one gets its text later from a worker of the runtime.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "host/support/fake_shell.hpp"
#include "quick/popup.hpp"

namespace parlowen {
namespace {

using Requests = std::vector<std::string>;

struct PopupTest : ::testing::Test {
  testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  App app{shell, context, &runtime, nullptr, nullptr};

  // Runs a short command through the table, as the page would.
  Answer call(const std::string& command, Json args = Json::object()) {
    // The placeholder stays if nobody responds. The responder writes to this local variable, so
    // call() suits only commands that answer before dispatch_command returns.
    Answer answer = failure("unanswered");
    Invocation invocation{command, Payload{std::move(args)}, "quick", Responder([&](const Answer& a) { answer = a; })};
    EXPECT_TRUE(dispatch_command(app, invocation)) << command;
    return answer;
  }
};

TEST_F(PopupTest, AnExistingPopupIsShownAndGetsTheClipboardAsItIs) {
  shell.windows = {"main", "quick"};
  shell.clipboard = "  copied text \n";
  quick::show_quick_popup(shell, runtime);
  // In the raw string the \n is the two-character JSON escape, so the blanks and the newline
  // arrive untrimmed.
  EXPECT_EQ(shell.requests(), (Requests{"show quick", "focus quick", R"(emit quick-text "  copied text \n")"}));
}

TEST_F(PopupTest, AClipboardWithoutTextSendsTheEmptyText) {
  shell.windows = {"quick"};
  // A clipboard that cannot be read still leads to an event, with an empty text.
  shell.clipboard_failure = "the clipboard holds no text";
  quick::show_quick_popup(shell, runtime);
  EXPECT_EQ(shell.requests().back(), R"(emit quick-text "")");
}

TEST_F(PopupTest, ANewPopupGetsItsTextOnlyAfterItsPageLoaded) {
  shell.clipboard = "first text";
  // No window is listed, so the popup has to be created.
  quick::show_quick_popup(shell, runtime);
  // The text is delivered by a pool worker; wait for its last step.
  std::promise<void> focused;
  auto done = focused.get_future();
  // The worker polls for the last request while the test waits with a time limit.
  runtime.spawn([&] {
    while (shell.requests().empty() || shell.requests().back() != "focus quick") std::this_thread::yield();
    focused.set_value();
  });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The event must follow the page load, since a page that is not loaded has no listener to
  // receive it.
  EXPECT_EQ(shell.requests(), (Requests{"create quick", "wait loaded quick", R"(emit quick-text "first text")", "focus quick"}));
}

TEST_F(PopupTest, AFailedPopupHandsTheTextToTheMainWindow) {
  shell.windows = {"main"};
  shell.clipboard = "fallback";
  // The refused request is still recorded, so it heads the list below.
  shell.failing_request = "create quick";
  quick::show_quick_popup(shell, runtime);
  EXPECT_EQ(shell.requests(), (Requests{"create quick", "show main", "unminimize main", "focus main",
                                        R"(emit hotkey-translate "fallback")"}));
}

TEST_F(PopupTest, PopupCommandsHideExpandAndReadTheClipboard) {
  EXPECT_EQ(call("quick_hide"), Answer(Json(nullptr))) << "no popup yet";
  shell.windows = {"main", "quick"};
  // An empty text is a valid argument and is passed on; only a missing key is an error.
  EXPECT_EQ(call("quick_expand", Json{{"text", ""}}), Answer(Json(nullptr)));
  // There is one hide request in the list, so the earlier quick_hide without a popup succeeded
  // without asking the shell for anything.
  EXPECT_EQ(shell.requests(), (Requests{"hide quick", "show main", "unminimize main", "focus main",
                                        R"(emit hotkey-translate "")"}));
  EXPECT_EQ(call("quick_expand", Json::object()).error(),
            "invalid args `text` for command `quick_expand`: command quick_expand missing required key text");

  // With a popup present, the shell's refusal becomes the command's error.
  shell.failing_request = "hide quick";
  EXPECT_EQ(call("quick_hide").error(), "the platform refused hide quick");

  shell.clipboard = "on the clipboard";
  EXPECT_EQ(call("read_clipboard_text"), Answer(Json("on the clipboard")));
  shell.clipboard_failure = "the clipboard holds no text";
  EXPECT_EQ(call("read_clipboard_text").error(), "the clipboard holds no text");
}

}  // namespace
}  // namespace parlowen
