/*
 * Tests the install commands by name through the dispatcher, instead of calling the engine
 * functions directly. Each call yields a future, so a test can have an install running while it
 * sends a cancel. A shell without windows runs posted work at once and passes events to the sink,
 * while the app shares its core with the fixture.
 */
#include <future>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "engine/constants.hpp"
#include "engine/install/cancel.hpp"
#include "install_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

// A shell without windows that hands events to the test's sink.
class EventShell final : public Shell {
 public:
  explicit EventShell(EventSink& sink) : sink_(sink) {}
  Result<void> create_window(const WindowSpec&) override { return {}; }
  bool has_window(std::string_view) override { return true; }
  Result<void> show(std::string_view) override { return {}; }
  Result<void> hide(std::string_view) override { return {}; }
  Result<void> focus(std::string_view) override { return {}; }
  Result<void> unminimize(std::string_view) override { return {}; }
  Result<void> destroy(std::string_view) override { return {}; }
  // Runs the work on the calling thread before returning, so no event loop is needed.
  void post(std::function<void()> work) override { work(); }
  Result<std::string> clipboard_text() override { return std::string(); }
  Result<void> open_url(const std::string&) override { return {}; }
  void emit(std::string_view event, const Json& payload) override { sink_.emit(event, payload); }
  int run(const HostHandlers&) override { return 0; }
  void request_exit(int) override {}

 private:
  EventSink& sink_;
};

class InstallCommandTest : public InstallTest {
 protected:
  // The promise is shared because the answer may arrive after this function has returned. A
  // command must answer once: a second set_value would throw.
  std::future<Answer> call(const std::string& command) {
    auto promise = std::make_shared<std::promise<Answer>>();
    Invocation invocation{command, Payload{}, "main", Responder([promise](const Answer& a) { promise->set_value(a); })};
    EXPECT_TRUE(dispatch_command(app, invocation));
    return promise->get_future();
  }

  // The app is given the three members above it, so it is declared last and destroyed first.
  EventShell shell{sink};
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  App app{shell, context, &runtime, shared_core};
};

// The model download hangs; the cancel sent right after the install must still stop it.
TEST_F(InstallCommandTest, ACancelSentRightAfterTheInstallStopsIt) {
  serve([](const SeenRequest&, Connection& c) { c.stall(); });
  write_file(engine_folder() / "parlowen-engine-vk.exe", "engine");
  write_file(engine_folder() / ".engine-build", "2026-09-06");
  // Five bytes short of the full size, so the model still has to be fetched and the install
  // reaches the stalled server.
  make_sparse(model_path(), MODEL_BYTES - 5);
  request_install_cancel();  // left over from an earlier install

  auto install = call("engine_install");
  // Checked before the cancel is sent. If the install cleared the old flag only once its own work
  // began, it could wipe out the new cancel as well.
  EXPECT_FALSE(install_cancel_requested());  // cleared before the dispatcher returned
  auto cancel = call("engine_cancel_install");
  // The server stalls for a minute, so a cancel queued behind the install, or one the install
  // missed, is still unanswered at these bounds.
  ASSERT_EQ(cancel.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(cancel.get(), Answer(Json(nullptr)));
  ASSERT_EQ(install.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(install.get(), Answer(failure("cancelled")));
}

TEST_F(InstallCommandTest, DiskUsageAndUninstallAnswerThroughTheTable) {
  write_file(engine_folder() / "madlad-q3km.gguf", std::string(40, 'm'));
  write_file(engine_folder() / "parlowen-engine-vk.exe", std::string(7, 'e'));
  auto usage = call("engine_disk_usage");
  // The total is 40 + 7 = 47 bytes, and the uninstall below answers with that same number as the
  // space freed.
  EXPECT_EQ(usage.get().value(), Json::parse(R"({"bytes":47,"files":[{"name":"madlad-q3km.gguf","bytes":40},)"
                                             R"({"name":"parlowen-engine-vk.exe","bytes":7}]})"));
  auto freed = call("engine_uninstall");
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(freed.get(), Answer(Json(47)));
  // A null engine path confirms that the program is gone, not just counted.
  auto status = call("engine_status").get();
  EXPECT_EQ(status.value().at("cli"), Json(nullptr));
}

}  // namespace
}  // namespace parlowen::engine::testing
