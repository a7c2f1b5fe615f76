#include "engine/translate.hpp"

#include "engine/daemon.hpp"
#include "engine/daemon_request.hpp"
#include "engine/ensure_daemon.hpp"
#include "engine/installation_watch.hpp"
#include "engine/locate.hpp"
#include "engine/oneshot.hpp"
#include "engine/request_files.hpp"
#include "base/text.hpp"

namespace parlowen::engine {

namespace {

// A time-out is told apart: a one-shot run would wait just as long again. A daemon found ended
// when its request line is written had gone before the request.
enum class DaemonFault { Other, TimedOut, Ended };

struct DaemonFailure {
  std::string message;
  DaemonFault fault = DaemonFault::Other;
};

tl::unexpected<DaemonFailure> refuse(std::string message, DaemonFault fault = DaemonFault::Other) {
  return tl::unexpected(DaemonFailure{std::move(message), fault});
}

// One request through the held daemon; every failure here stops it. The daemon's end is heard
// when the request line cannot be written, so a request costs no separate test of it.
tl::expected<std::string, DaemonFailure> daemon_translate(DaemonProcess& daemon, const TranslateRequest& request,
                                                          std::string_view source, PipeLines::Notice& notice) {
  auto files = RequestFiles::take();
  if (!files) return refuse(files.error());
  if (auto written = files->write_in(request.text); !written) return refuse(written.error());

  std::string line = files->in_text();
  line.append("\t").append(request.target).append("\t").append(source).append("\t");
  line.append(files->out_text()).append("\n");

  auto reply = exchange_line(daemon, line, request.timeout, &notice);
  switch (reply.outcome) {
    case DaemonReply::Outcome::WriteFailed:
      if (!daemon.live()) return refuse("translate daemon exited", DaemonFault::Ended);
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

// The installed files, looked at unless this request has looked already.
Result<void> look(InstallationWatch& installation, std::optional<InstalledEngine>& installed) {
  if (!installed) installed = TRY(installation.look());
  return {};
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
  InstallationWatch& installation = state.installation;
  // The installation counts on every request, a live daemon or not: files removed under a
  // running engine mean the user is told to install again rather than served from memory. While
  // the watch on the files has heard nothing, the held daemon takes the request at once and the
  // watch is polled with its reply; what it hears meanwhile is looked at before the answer.
  std::optional<InstalledEngine> installed;
  if (!state.daemon || !installation.quiet()) TRY(look(installation, installed));
  state.last_used = std::chrono::steady_clock::now();
  const auto announce = [&](std::string_view s) { emit_daemon_state(events, s); };
  if (!state.daemon) ensure_daemon(state, core, installed->cli, installed->model, announce);

  if (state.daemon) {
    PipeLines::Notice notice{installation.fd()};
    auto translated = daemon_translate(*state.daemon, request, source, notice);
    if (!translated && translated.error().fault == DaemonFault::Ended) {
      // Gone since the last request: a new daemon takes this one, as it would have had the end
      // been seen before it.
      TRY(look(installation, installed));
      notice = PipeLines::Notice{installation.fd()};
      ensure_daemon(state, core, installed->cli, installed->model, announce);
      if (state.daemon) translated = daemon_translate(*state.daemon, request, source, notice);
    }
    if (!installed) {
      if (!notice.polled || notice.ready) installation.hear();
      if (!installation.quiet()) {
        auto looked = look(installation, installed);
        if (!looked) {
          if (!translated) stop_daemon(state);
          return failure(std::move(looked.error()));
        }
      }
    }
    if (translated) {
      state.last_used = std::chrono::steady_clock::now();
      return std::move(*translated);
    }
    stop_daemon(state);
    if (translated.error().fault == DaemonFault::TimedOut) return failure(std::move(translated.error().message));
  }

  TRY(look(installation, installed));
  auto result = run_oneshot(core, {installed->cli, installed->model, request.text, request.target, source, request.timeout});
  state.last_used = std::chrono::steady_clock::now();
  return result;
}

}  // namespace parlowen::engine
