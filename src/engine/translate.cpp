#include "engine/translate.hpp"

#include "engine/daemon.hpp"
#include "engine/daemon_request.hpp"
#include "engine/ensure_daemon.hpp"
#include "engine/locate.hpp"
#include "engine/oneshot.hpp"
#include "engine/request_files.hpp"
#include "base/text.hpp"

namespace parlowen::engine {

namespace {

// A time-out is told apart: a one-shot run would wait just as long again.
enum class DaemonFault { Other, TimedOut };

struct DaemonFailure {
  std::string message;
  DaemonFault fault = DaemonFault::Other;
};

tl::unexpected<DaemonFailure> refuse(std::string message, DaemonFault fault = DaemonFault::Other) {
  return tl::unexpected(DaemonFailure{std::move(message), fault});
}

// One request through the held daemon, found live just before; every failure here stops it.
tl::expected<std::string, DaemonFailure> daemon_translate(DaemonProcess& daemon, const TranslateRequest& request,
                                                          std::string_view source) {
  auto files = RequestFiles::take();
  if (!files) return refuse(files.error());
  if (auto written = files->write_in(request.text); !written) return refuse(written.error());

  std::string line = files->in_text();
  line.append("\t").append(request.target).append("\t").append(source).append("\t");
  line.append(files->out_text()).append("\n");

  auto reply = exchange_line(daemon, line, request.timeout);
  switch (reply.outcome) {
    case DaemonReply::Outcome::WriteFailed:
      return refuse("translate daemon exited: " + os_error_text(reply.error));
    case DaemonReply::Outcome::TimedOut:
      return refuse("translation timed out", DaemonFault::TimedOut);
    case DaemonReply::Outcome::Closed:
      return refuse("translate daemon exited");
    case DaemonReply::Outcome::Reply:
      break;
  }
  if (!reply.line.starts_with("OK")) {
    std::string_view trimmed = trim_space(reply.line);
    // The engine reports its own time-out in its reply.
    const auto fault = trimmed.find("timed out") != std::string_view::npos ? DaemonFault::TimedOut : DaemonFault::Other;
    return refuse("translate engine failed: " + std::string(trimmed.empty() ? "empty response" : trimmed), fault);
  }
  auto translation = read_translation(*files);
  if (!translation) return refuse(translation.error());
  return std::move(*translation);
}

}  // namespace

void emit_daemon_state(EventSink& events, std::string_view state) {
  Json payload = Json::object();
  payload["state"] = state;
  events.emit(DAEMON_STATE_EVENT, payload);
}

Result<void> check_language_code(std::string_view key, std::string_view code) {
  if (code.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos) return {};
  return failure("invalid language code in `" + std::string(key) +
                 "`: it must not contain a tab, a line break or a NUL character");
}

Result<std::string> run_translate(EventSink& events, EngineCore& core, const TranslateRequest& request) {
  const std::string source = request.source.value_or(std::string(DEFAULT_SOURCE_LANG));
  TRY(check_language_code("target", request.target));
  TRY(check_language_code("source", source));

  auto guard = core.lock();
  if (guard.poisoned()) return failure("engine state poisoned");
  if (core.closing()) return failure(std::string(APP_ENDING));
  EngineState& state = guard.state();
  // Checked on every request, a live daemon or not: files removed under a running engine mean
  // the user is told to install again rather than served by what is left in memory.
  const auto installed = TRY(installed_engine());
  state.last_used = std::chrono::steady_clock::now();
  if (!state.daemon || !state.daemon->live()) {
    ensure_daemon(state, core, installed.cli, installed.model, [&](std::string_view s) { emit_daemon_state(events, s); });
  }

  if (state.daemon) {
    auto translated = daemon_translate(*state.daemon, request, source);
    if (translated) {
      state.last_used = std::chrono::steady_clock::now();
      return std::move(*translated);
    }
    stop_daemon(state);
    if (translated.error().fault == DaemonFault::TimedOut) return failure(std::move(translated.error().message));
  }

  auto result = run_oneshot(core, {installed.cli, installed.model, request.text, request.target, source, request.timeout});
  state.last_used = std::chrono::steady_clock::now();
  return result;
}

}  // namespace parlowen::engine
