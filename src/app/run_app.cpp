#include "app/run_app.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "app/dispatcher.hpp"
#include "app/page_server/asset_server.hpp"
#include "app/quit_app.hpp"
#include "app/setup_app.hpp"
#include "app/shell_operations.hpp"
#include "app/window_lifecycle.hpp"
#include "base/start_trace.hpp"
#include "base/text.hpp"
#include "engine/request_files.hpp"
#include "ocr/scan.hpp"
#include "platform/pictures/system_pictures.hpp"
#include "platform/secret/libsecret_store.hpp"

namespace parlowen {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// How long the end of the loop waits for task commands still running. A task past it (a
// download that ignores its cancel) would run on a torn-down host, so the process then ends
// without tearing down.
constexpr std::chrono::seconds kTaskDrainLimit{10};

struct ContextJob {
  const EmbeddedAssets* assets;
  std::optional<AppContext> context;
  std::string error;
};

void* context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = generate_app_context(*job->assets);
  } catch (const std::exception& error) {
    job->error = error.what();
  }
  return nullptr;
}


}  // namespace

tl::expected<AppContext, ContextFailure> build_app_context_on_thread(const EmbeddedAssets& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, &context_thread, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) {
    return tl::unexpected(ContextFailure{"unable to create thread with 8MiB stack: " + os_error_text(created),
                                         ContextFault::ThreadNotCreated});
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    return tl::unexpected(
        ContextFailure{"the generated context failed during creation: " + job.error, ContextFault::GenerationFailed});
  }
  return std::move(*job.context);
}

int run_app(const ShellBuilder& build_shell, const EmbeddedAssets& assets) {
  trace_start_step("run");
  // A host that was killed outright left its request folder behind; its engines ended with it.
  engine::remove_stale_request_dirs(engine::request_base());

  auto context = build_app_context_on_thread(assets);
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().message.c_str());
    return context.error().fault == ContextFault::ThreadNotCreated ? kStartFailureExitCode
                                                                    : kConfigurationFailureExitCode;
  }

  const ShellConfig shell_config{
      context->app_identifier, context->windows, context->default_window_icon,
      [&app_context = *context](std::string_view path, const PageInjection& injection) {
        return serve_asset(app_context, path, injection);
      },
      stylesheet_paths(*context->assets)};
  trace_start_step("context");
  auto shell = build_shell(shell_config);
  trace_start_step("shell");
  if (!shell) {
    std::fprintf(stderr, "error while running Parlowen: %s\n", shell.error().c_str());
    return kStartFailureExitCode;
  }

  ocr::OcrState ocr_state;
  pictures::SystemPictures pictures;
  auto secrets = make_libsecret_store();
  App app{**shell, *context, nullptr, std::make_shared<engine::EngineCore>(), &ocr_state, &pictures, secrets.get()};
  HostHandlers handlers;
  handlers.invoke = [&app](Invocation call) {
    if (auto answer = shell_operation(app.context, call.window, call.command)) {
      call.respond(*answer);
      return;
    }
    handle_invoke(app, std::move(call));
  };
  handlers.window_event = [&app](std::string_view label, WindowEvent event) {
    // A picker closed by the window manager ends the scan as a cancel would.
    if (label == "ocr" && event == WindowEvent::CloseRequested) ocr::on_picker_closed(*ocr_context(app));
    return hide_on_close(app.shell, label, event);
  };
  // Declared after `app`, so it is stopped and joined first when this function returns.
  std::jthread idle_watchdog;
  handlers.setup = [&app, &idle_watchdog] { return setup_app(app, idle_watchdog); };
  handlers.hotkey = [&app](Hotkey key) { handle_shortcut(app, key); };
  handlers.tray_menu = [&app](std::string_view id) { on_tray_menu_event(app, id); };
  handlers.quit = [&app] { quit_app(app); };
  const int code = app.shell.run(handlers);

  // However the loop ended, nothing of the engine outlives it; then the tasks still running,
  // which answer at once now, finish before the shell and configuration they use are gone.
  end_running_work(app);
  if (!app.runtime().wait_until_idle(kTaskDrainLimit)) {
    std::fprintf(stderr, "parlowen: tasks still running at exit\n");
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace parlowen
