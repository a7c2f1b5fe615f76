// The command bridge: pages call through a script-message handler with reply and hear events
// through a fixed function; the invoke key tells the shell's own calls from any other.
#include "platform/gtk/command_bridge.hpp"

#include <thread>

#include "base/random.hpp"
#include "base/start_trace.hpp"
#include "platform/bridge_script.hpp"
#include "platform/call_envelope.hpp"
#include "platform/glib/glib_owner.hpp"
#include "platform/gtk/main_loop_shared.hpp"
#include "platform/gtk/post_to_loop.hpp"
#include "platform/gtk/shell_window.hpp"
#include "platform/window_background.hpp"

namespace parlowen {

namespace {

constexpr const char* kHandlerName = "parlowen";

// Commands go to the script-message handler; its promise resolves with the answer envelope. The
// key leads on a line of its own, so a call whose JSON cannot be read is still known as ours.
constexpr std::string_view kTransport =
    "(message) => window.webkit.messageHandlers.parlowen.postMessage(message.key + \"\\n\" + callText(message))";

// The fixed function that hands an event to the page; event and payload are arguments.
constexpr const char* kEmitFunction =
    "if (window.__PARLOWEN_IPC__) window.__PARLOWEN_IPC__.emit(event, payload);";

using UserScriptOwner = std::unique_ptr<WebKitUserScript, GlibFree<webkit_user_script_unref>>;

// A call's reply and the script context its answer is made in. The command's responder holds
// them and may end on a task thread; released there they would tear down JavaScriptCore state
// under the main thread's feet, so they are let go on the main loop.
struct PendingReply {
  ReplyHandle handle;
  GObjectRef<JSCContext> context;
};

}  // namespace

std::string gtk_bridge_script(const std::string& key, bool software_compositing) {
  return bridge_script(key, kTransport, "", software_compositing);
}

std::string sha256_source(const std::string& text) {
  GChecksumOwner checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  const GCharOwner base64(g_base64_encode(digest, length));
  return std::string("'sha256-") + base64.get() + "'";
}

Result<void> GtkShell::attach_bridge(Window& window) {
  const UserScriptOwner script(webkit_user_script_new(bridge_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(window.content.get(), script.get());
  // One handler per web view, so each call knows the window it came from.
  g_signal_connect(window.content.get(), "script-message-with-reply-received::parlowen",
                   G_CALLBACK(&GtkShell::on_message), &window);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(window.content.get(), kHandlerName,
                                                                              nullptr)) {
    return failure("could not register the command bridge");
  }
  return {};
}

gboolean GtkShell::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->handle_message(*window, value, reply);
  return TRUE;
}

void GtkShell::handle_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text;
  if (jsc_value_is_string(value)) {
    const GCharOwner raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  // "<key>\n<call as JSON>"; a call with another key is kept unanswered for the life of the window.
  const auto line_end = text.find('\n');
  const std::string_view key = std::string_view(text).substr(0, line_end);
  if (line_end == std::string::npos || !constant_time_equal(key, invoke_key_)) {
    window.unanswered.push_back(std::make_unique<ReplyHandle>(reply));
    return;
  }

  auto pending = main_loop_shared(
      new PendingReply{ReplyHandle(reply), GObjectRef<JSCContext>::share(jsc_value_get_context(value))});
  const std::size_t body_bytes = text.size();
  // The command's name, known once the call is read; the trace shows when its reply was posted
  // and when the main loop got to hand it over, the loop's own share of a call's time.
  auto traced = std::make_shared<std::string>();
  Responder respond([pending, body_bytes, traced](const Answer& answer) {
    Json envelope = answer ? Json{{"ok", true}, {"value", *answer}} : Json{{"ok", false}, {"error", answer.error()}};
    trace_start_step("reply-posted:", *traced);
    post_to_loop([pending, body_bytes, traced, text = to_json_text(envelope)]() mutable {
      trace_start_step("reply-run:", *traced);
      auto result = GObjectRef<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(pending->handle.reply, result.get());
      const bool large = body_bytes >= kLargeCallBytes || text.size() >= kLargeCallBytes;
      std::string().swap(text);
      if (large) release_free_memory();
    });
  });
  if (body_bytes >= kLargeCallBytes) {
    // A document's bytes take the JSON reader hundreds of milliseconds; they are read on a
    // thread of their own so the windows keep drawing, and the call goes on in the loop. The
    // thread owns all it touches, and posting to the loop is safe at any time.
    std::thread([this, label = window.label, text = std::move(text), line_end, respond = std::move(respond),
                 body_bytes, traced]() mutable {
      auto envelope = read_call_envelope(std::string_view(text).substr(line_end + 1));
      std::string().swap(text);
      post_to_loop([this, label = std::move(label), envelope = std::make_shared<Result<CallEnvelope>>(std::move(envelope)),
                    respond = std::move(respond), body_bytes, traced]() mutable {
        auto window = find_window(label);
        if (!window) {
          respond(failure(window.error()));
          return;
        }
        dispatch_call(**window, std::move(*envelope), std::move(respond), body_bytes, *traced);
      });
    }).detach();
    return;
  }
  auto envelope = read_call_envelope(std::string_view(text).substr(line_end + 1));
  std::string().swap(text);
  dispatch_call(window, std::move(envelope), std::move(respond), body_bytes, *traced);
}

void GtkShell::dispatch_call(Window& window, Result<CallEnvelope> envelope, Responder respond, std::size_t body_bytes,
                             std::string& traced) {
  if (!envelope) {
    respond(failure(envelope.error()));
    return;
  }
  if (envelope->command == kStartWindowDrag) {
    begin_move_drag(window);
    respond(Json(nullptr));
    return;
  }
  if (envelope->command == kPagePainted) {
    respond(Json(nullptr));
    on_page_painted();
    return;
  }
  if (envelope->command == kPageBackground) {
    respond(Json(nullptr));
    store_page_background(envelope->payload);
    return;
  }
  trace_start_step("invoke:", envelope->command);
  traced = envelope->command;
  Invocation call;
  call.command = std::move(envelope->command);
  call.window = window.label;
  call.payload = std::move(envelope->payload);
  call.respond = std::move(respond);
  call.body_bytes = body_bytes;
  handlers_->invoke(std::move(call));
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  post([this, name = std::string(event), text = to_json_text(payload)] {
    std::lock_guard lock(windows_mutex_);
    for (auto& [label, window] : windows_) {
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "event", "s", name.c_str());
      g_variant_dict_insert(&arguments, "payload", "s", text.c_str());
      webkit_web_view_call_async_javascript_function(window->view, kEmitFunction, -1,
                                                     g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    }
  });
}

}  // namespace parlowen
