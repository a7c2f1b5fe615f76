#include "platform/testshell/test_shell.hpp"

#include <httplib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <charconv>
#include <future>
#include <thread>

#include "base/base64.hpp"
#include "base/random.hpp"
#include "platform/bridge_script.hpp"
#include "platform/call_envelope.hpp"
#include "platform/opener.hpp"
#include "platform/window_background.hpp"
#include "platform/pictures/picture_codec.hpp"
#include "platform/start_windows.hpp"

namespace parlowen {

namespace {

// The longest a waiting call or an idle event stream goes before it looks at exiting_ again;
// request_exit does not wake either of them directly.
constexpr auto kPollInterval = std::chrono::milliseconds(200);

// A JSON string is also a valid JavaScript string literal, so the JSON writer does the quoting and
// escaping.
std::string js_string(const std::string& text) { return to_json_text(Json(text)); }

// Commands travel as fetch POSTs carrying the key and the window token in headers. A refused
// call (403) stays unanswered in the page, as in the desktop shell, without holding a server thread.
// Each call also carries its page's id and its number in the order the page made it, so the
// shell hands the calls on in that order, as the desktop bridge does: requests made together
// can reach the server in another order. The number is taken once the body is made, so a call
// that never leaves takes none; a call answered without the shell (a test's stand-in, whose
// answer lacks the shell's header) or lost on the way gives up its turn, so later calls do not
// wait for it.
std::string transport_script(const std::string& token, const std::string& page) {
  // The text is a single expression: a function called at once with the two strings, whose value
  // is the send function. `next` lives in that closure, so each page load numbers its calls from
  // 0, which is where PageTurns::next starts. callText has to be in scope where the expression is
  // evaluated.
  return R"js(((token, page) => {
    let next = 0;
    const headers = (key, call) => ({ "X-Parlowen-Key": key, "X-Parlowen-Window": token, "X-Parlowen-Page": page, "X-Parlowen-Call": call });
    const giveUp = (key, call) => fetch("/__ipc/skipped", { method: "POST", headers: headers(key, call) }).catch(() => {});
    return (message) => {
      const body = callText({ cmd: message.cmd, args: message.args, bytes: message.bytes });
      const call = String(next++);
      return fetch("/__ipc/invoke", { method: "POST", headers: { "Content-Type": "application/json", ...headers(message.key, call) }, body }).then(
        (r) => {
          if (r.headers.get("X-Parlowen-Call") !== call) giveUp(message.key, call);
          return r.status === 403 ? new Promise(() => {}) : r.text();
        },
        (error) => {
          giveUp(message.key, call);
          throw error;
        });
    };
  })()js" +
         js_string(token) + ", " + js_string(page) + ")";
}

// Reads the server-sent event stream with fetch so the key can travel in a header.
std::string event_stream_script(const std::string& token) {
  // Relies on KEY and ipc from the script around it. A chunk may end in the middle of a message or
  // a character, so the decoder keeps partial characters and `buffer` keeps text until a blank
  // line closes the block. The first ": connected" block settles the promise, and later ones
  // change nothing. A stream that ends or fails is opened again after 500 ms.
  return R"js(
  let eventsConnected;
  window.__PARLOWEN_TEST_EVENTS__ = new Promise((resolve) => { eventsConnected = resolve; });
  // The host hears that the page has loaded once its scripts ran and events can reach them.
  const pageLoaded = new Promise((resolve) => window.addEventListener("load", resolve, { once: true }));
  Promise.all([window.__PARLOWEN_TEST_EVENTS__, pageLoaded]).then(() =>
    fetch("/__ipc/loaded", { method: "POST", headers: { "X-Parlowen-Key": KEY, "X-Parlowen-Window": )js" +
         js_string(token) + R"js( } }));
  (async () => {
    for (;;) {
      try {
        const response = await fetch("/__ipc/events", { headers: { "X-Parlowen-Key": KEY, "X-Parlowen-Window": )js" +
         js_string(token) + R"js( } });
        const reader = response.body.getReader();
        const decoder = new TextDecoder();
        let buffer = "";
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let at;
          while ((at = buffer.indexOf("\n\n")) >= 0) {
            const block = buffer.slice(0, at);
            buffer = buffer.slice(at + 2);
            if (block.startsWith(": connected")) eventsConnected();
            const data = block.split("\n").filter((line) => line.startsWith("data: ")).map((line) => line.slice(6)).join("\n");
            if (!data) continue;
            const message = JSON.parse(data);
            ipc.emit(message.event, message.payload);
          }
        }
      } catch (error) {
        console.error("[bridge] event stream failed:", error);
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  })();
)js";
}

void send_json(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(to_json_text(body), "application/json");
}

// The call's number within its page, when it carries one.
std::optional<std::uint64_t> call_number(const httplib::Request& request) {
  const std::string text = request.get_header_value("X-Parlowen-Call");
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole header must be a number that fits: "12" gives 12, while "12x", "-1", a missing
  // header (read as empty text) and a value above 64 bits give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

Result<Json> parse_body(const httplib::Request& request) {
  // With these arguments a syntax error yields a discarded value instead of an exception. Arrays
  // and bare values are refused too, since the control actions look up their fields by name and
  // that needs an object.
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return failure("the request body is not a JSON object");
  return body;
}

}  // namespace

// One open event stream. The list in subscribers_ and the stream's own callbacks share ownership,
// and its fields are guarded by the shell's mutex_, which `wake` also waits on.
struct TestShell::Subscriber {
  std::string window;
  std::deque<std::string> messages;
  std::condition_variable wake;
  // Set once the opening comment line has been chosen for sending, so that it goes out a single
  // time, ahead of the messages.
  bool greeted = false;
};

// The configuration is kept by reference and must outlive the shell. Each shell draws its own two
// secrets: one admits the pages' calls, the other the test-control requests.
TestShell::TestShell(const ShellConfig& config)
    : config_(config), invoke_key_(random_hex(32)), control_token_(random_hex(32)),
      server_(std::make_unique<httplib::Server>()) {
  // Each event stream holds a server thread.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // An answer goes out as headers and body in two writes; with Nagle's algorithm the body
  // waits for the browser's delayed acknowledgement, about 40 ms on every call.
  server_->set_tcp_nodelay(true);
}

// Matters most when run() returned early because the windows or setup failed: the server thread is
// still running then, and destroying a joinable std::thread would end the process. After a full
// run the thread is already joined. The flag is set before the stop because the server waits for
// its worker threads, and those held by streams or calls leave when they see it.
TestShell::~TestShell() {
  {
    std::lock_guard lock(mutex_);
    exiting_ = true;
  }
  wake_.notify_all();
  turn_wake_.notify_all();
  server_->stop();
  if (server_thread_.joinable()) server_thread_.join();
}

std::string TestShell::window_url(const VirtualWindow& window) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + window.layout.page + "?window=" + window.token;
}

Result<void> TestShell::create_window(const WindowSpec& layout) {
  std::lock_guard lock(mutex_);
  if (windows_.count(layout.label) != 0) return failure("a window labelled `" + layout.label + "` already exists");
  // A window that starts hidden does not start focused, even if its layout asks for both; hide and
  // focus keep the same rule.
  VirtualWindow window{layout, random_hex(16), layout.visible, layout.visible && layout.focused, false, 0};
  windows_.emplace(layout.label, std::move(window));
  return {};
}

bool TestShell::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

// Defines a method that locks, finds the window by label and runs `body` with `window` bound to
// it, or fails if there is none. A body with a comma in it needs its own parentheses, as in hide,
// or the preprocessor takes it for two arguments.
#define PARLOWEN_WINDOW_REQUEST(name, body)                                \
  Result<void> TestShell::name(std::string_view label) {                    \
    std::lock_guard lock(mutex_);                                           \
    auto it = windows_.find(label);                                         \
    if (it == windows_.end()) return failure("window not found");           \
    auto& window = it->second;                                              \
    body;                                                                   \
    return {};                                                              \
  }

// Showing a window does not give back the focus that hiding took away, and focusing a hidden
// window leaves it unfocused.
PARLOWEN_WINDOW_REQUEST(show, window.visible = true)
PARLOWEN_WINDOW_REQUEST(hide, (window.visible = false, window.focused = false))
PARLOWEN_WINDOW_REQUEST(focus, window.focused = window.visible)
PARLOWEN_WINDOW_REQUEST(unminimize, window.minimized = false)
PARLOWEN_WINDOW_REQUEST(minimize, window.minimized = true)
#undef PARLOWEN_WINDOW_REQUEST

Result<void> TestShell::destroy(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return failure("window not found");
  // The token goes with the window, so later calls from its page match no window and are refused.
  windows_.erase(it);
  return {};
}

Result<bool> TestShell::is_visible(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return failure("window not found");
  return it->second.visible;
}

bool TestShell::wait_until_loaded(std::string_view label, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The flag is set on a server thread when the page posts /__ipc/loaded. A label with no window
  // yet is waited for as well. An exit also satisfies the condition, so the wait ends early, and
  // the check after it turns that into false.
  return loaded_wake_.wait_for(lock, limit, [&] {
    auto it = windows_.find(label);
    return exiting_ || (it != windows_.end() && it->second.loaded);
  }) && !exiting_;
}

Result<void> TestShell::register_hotkey(Hotkey key) {
  std::lock_guard lock(mutex_);
  // Only recorded: the "hotkey" control action later fires a key only if it is found here, so
  // registering one twice makes no difference.
  hotkeys_.push_back(key);
  return {};
}

Result<void> TestShell::create_tray(const TraySpec& tray) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier tray. The "tray" control action accepts only the item ids listed here.
  tray_ = tray;
  return {};
}

bool TestShell::tray_shown() {
  std::lock_guard lock(mutex_);
  return tray_.has_value();
}

Result<std::vector<MonitorShot>> TestShell::capture_monitors() {
  std::lock_guard lock(mutex_);
  // A copy of what the "screen" control action last stored. Before that it is an empty list, which
  // still counts as success.
  return screen_;
}

// Can be called from any thread. Work runs in the order posted, on the thread inside run(); what
// is posted before the loop starts waits for it, and what is still queued when the shell exits is
// not run.
void TestShell::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

Result<std::string> TestShell::clipboard_text() {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

Result<void> TestShell::open_url(const std::string& url) { return system_open_url(url); }

void TestShell::emit(std::string_view event, const Json& payload) {
  // The payload is encoded twice, so it travels as JSON text inside the message: {"a":1} becomes
  // "payload":"{\"a\":1}", and the page passes that text on as it is. This is done before locking,
  // to keep the lock short.
  const std::string message = to_json_text(Json{{"event", event}, {"payload", to_json_text(payload)}});
  std::lock_guard lock(mutex_);
  // Every open stream gets the message, whichever window it belongs to. Nothing is kept for a page
  // whose stream is not connected at this moment.
  for (auto& subscriber : subscribers_) {
    subscriber->messages.push_back(message);
    subscriber->wake.notify_all();
  }
}

// Only marks the exit and wakes the waiters, so a handler on the loop may call it: the loop ends
// when that handler returns. If it is called more than once before then, the last code counts.
void TestShell::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    exit_code_ = code;
  }
  wake_.notify_all();
  loaded_wake_.notify_all();
  turn_wake_.notify_all();
}

// Must not be called on the loop's own thread, which would then wait for work that only it can
// run. The task is held by a shared pointer because std::function needs a copyable callable and a
// packaged_task can only be moved. An exception thrown by fn comes out of get() here.
template <class Fn>
auto TestShell::on_loop_and_wait(Fn fn) -> decltype(fn()) {
  auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
  auto result = task->get_future();
  post([task] { (*task)(); });
  return result.get();
}

bool TestShell::request_is_local(const httplib::Request& request, httplib::Response& response) const {
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  const bool host_ok = request.get_header_value("Host") == host;
  const bool origin_ok = !request.has_header("Origin") || request.get_header_value("Origin") == "http://" + host;
  if (host_ok && origin_ok) return true;
  response.status = 403;
  response.set_content("refused", "text/plain");
  return false;
}

std::string TestShell::window_for_token(const std::string& token) {
  std::lock_guard lock(mutex_);
  // Returns a copy of the label, since the window may be destroyed once the lock is released;
  // callers look it up again when they need the window. An empty result means that no window has
  // this token.
  for (const auto& [label, window] : windows_) {
    if (!token.empty() && constant_time_equal(window.token, token)) return label;
  }
  return {};
}

bool TestShell::wait_for_turn(const std::string& page, std::uint64_t number) {
  std::unique_lock lock(mutex_);
  // With next at 3, call 3 goes at once and call 5 waits until 3 and 4 have passed. A number below
  // next has passed already and has nothing to wait for. A page without an entry is let through,
  // which is how replacing a page frees its waiting calls.
  turn_wake_.wait(lock, [&] {
    const auto it = page_turns_.find(page);
    return exiting_ || it == page_turns_.end() || it->second.next >= number;
  });
  return !exiting_;
}

void TestShell::pass_turn(const std::string& page, std::uint64_t number) {
  {
    std::lock_guard lock(mutex_);
    auto it = page_turns_.find(page);
    // A number can be passed twice: the page gives up a call whose answer was lost although the
    // shell had handed it on. The second time changes nothing.
    if (it == page_turns_.end() || number < it->second.next) return;
    PageTurns& turns = it->second;
    // Numbers may pass out of order, so they collect here until the gap closes. With next at 2 and
    // {3, 4} passed, passing 2 makes the set {2, 3, 4}; the loop empties it and leaves next at 5.
    turns.passed.insert(number);
    while (!turns.passed.empty() && *turns.passed.begin() == turns.next) {
      turns.passed.erase(turns.passed.begin());
      ++turns.next;
    }
  }
  // Calls of all pages wait on this one condition variable, so waking a single thread could pick
  // one whose turn has not come.
  turn_wake_.notify_all();
}

void TestShell::serve_invoke(const httplib::Request& request, httplib::Response& response) {
  const std::string window = window_for_token(request.get_header_value("X-Parlowen-Window"));
  // A call with another key, or from no known window, runs nothing and gets no answer: the
  // connection is refused at once and the page's transport never settles the call.
  if (!constant_time_equal(request.get_header_value("X-Parlowen-Key"), invoke_key_) || window.empty()) {
    response.status = 403;
    return;
  }
  // A page's calls go on in the order it made them (calls from elsewhere carry no number and go
  // on as they come); the turn passes once the call is answered or on the loop's queue.
  const std::string page = request.get_header_value("X-Parlowen-Page");
  const std::optional<std::uint64_t> number = call_number(request);
  if (number && !wait_for_turn(page, *number)) {
    response.status = 503;
    return;
  }
  // Tells the page's script that the shell took this number. The refusals above leave the header
  // out, and the script then gives the number up through /__ipc/skipped so that later calls can go
  // on.
  if (number) response.set_header("X-Parlowen-Call", std::to_string(*number));
  std::optional<std::future<Answer>> future = deliver_call(request, response, window);
  // Passing the turn any sooner would let the next call reach the loop's queue first. Waiting for
  // the answer instead would make one slow command hold up all the page's later ones.
  if (number) pass_turn(page, *number);
  if (!future) return;

  // The answer may never come once the loop has stopped, so the wait is cut into short rounds that
  // check for the exit.
  while (future->wait_for(kPollInterval) != std::future_status::ready) {
    std::lock_guard lock(mutex_);
    if (exiting_) {
      response.status = 503;
      return;
    }
  }
  Answer result = future->get();
  // A command that fails in the host is still a 200, with ok set to false and the error text.
  // Other statuses mean that the call did not get that far.
  Json envelope = result ? Json{{"ok", true}, {"value", *result}} : Json{{"ok", false}, {"error", result.error()}};
  send_json(response, 200, envelope);
}

std::optional<std::future<Answer>> TestShell::deliver_call(const httplib::Request& request, httplib::Response& response,
                                                           const std::string& window) {
  auto read = read_call_envelope(request.body);
  if (!read) {
    send_json(response, 400, Json{{"ok", false}, {"error", read.error()}});
    return std::nullopt;
  }
  // The three commands below are finished on the server thread and never reach the host's invoke
  // handler. Returning nothing tells serve_invoke that the response is already filled in.
  if (read->command == kPagePainted) {
    // This shell runs its setup with its windows; nothing waits for a paint.
    send_json(response, 200, Json{{"ok", true}, {"value", nullptr}});
    return std::nullopt;
  }
  if (read->command == kPageBackground) {
    send_json(response, 200, Json{{"ok", true}, {"value", nullptr}});
    store_page_background(read->payload);
    return std::nullopt;
  }
  if (read->command == kStartWindowDrag) {
    // No window manager here: the drag is counted, for the tests to see which presses start one.
    {
      std::lock_guard lock(mutex_);
      // Looked up again because the window may have been destroyed since its token was matched.
      if (auto it = windows_.find(window); it != windows_.end()) ++it->second.drags;
    }
    send_json(response, 200, Json{{"ok", true}, {"value", nullptr}});
    return std::nullopt;
  }
  Invocation call;
  call.command = std::move(read->command);
  call.window = window;
  call.payload = std::move(read->payload);
  // Counts the whole request body, envelope included, not just the payload.
  call.body_bytes = request.body.size();

  // The responder shares ownership of the promise, so an answer that arrives after serve_invoke
  // has left because of an exit still has a valid place to go.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  call.respond = Responder([answer](const Answer& value) { answer->set_value(value); });
  // The lambda is mutable so that the call can be moved out of it, which is fine because the loop
  // runs each queued item once.
  post([this, call = std::move(call)]() mutable { handlers_->invoke(std::move(call)); });
  return future;
}

void TestShell::serve_events(const httplib::Request& request, httplib::Response& response) {
  const std::string window = window_for_token(request.get_header_value("X-Parlowen-Window"));
  if (!constant_time_equal(request.get_header_value("X-Parlowen-Key"), invoke_key_) || window.empty()) {
    response.status = 403;
    return;
  }
  auto subscriber = std::make_shared<Subscriber>();
  subscriber->window = window;
  {
    std::lock_guard lock(mutex_);
    // Added before the greeting is sent, so an event emitted after the page learns that it is
    // connected cannot be missed.
    subscribers_.push_back(subscriber);
  }
  response.set_header("Cache-Control", "no-store");
  // The server calls the first function again and again for as long as it returns true. Each round
  // greets, or waits up to kPollInterval and sends what has gathered. The second function runs
  // when the stream is over, however it ended.
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, subscriber](std::size_t, httplib::DataSink& sink) {
        std::unique_lock lock(mutex_);
        if (!subscriber->greeted) {
          subscriber->greeted = true;
          // Writing to the socket may block, so the lock is dropped first here and before the
          // frames below; holding it would stall the whole shell.
          lock.unlock();
          static constexpr char kHello[] = ": connected\n\n";
          // The size leaves out the terminating zero byte, which is not part of the stream.
          return sink.write(kHello, sizeof kHello - 1);
        }
        subscriber->wake.wait_for(lock, kPollInterval, [&] { return !subscriber->messages.empty() || exiting_; });
        // Messages still queued at exit are dropped; done() closes the chunked body properly.
        if (exiting_) {
          sink.done();
          return true;
        }
        std::string frames;
        // Messages that gathered since the last round go out in one write: A and B become "data:
        // A", a blank line, "data: B" and a blank line. The page splits at the blank lines, so a
        // message must not contain a raw line break.
        while (!subscriber->messages.empty()) {
          frames += "data: " + subscriber->messages.front() + "\n\n";
          subscriber->messages.pop_front();
        }
        lock.unlock();
        // A round without messages writes nothing, so it asks whether the connection still takes
        // data. Otherwise a closed page would keep its server thread until the next event.
        if (frames.empty()) return sink.is_writable();
        return sink.write(frames.data(), frames.size());
      },
      [this, subscriber](bool) {
        std::lock_guard lock(mutex_);
        std::erase(subscribers_, subscriber);
      });
}

void TestShell::serve_asset_request(const httplib::Request& request, httplib::Response& response) {
  PageInjection injection;
  if (request.has_param("window")) {
    const std::string token = request.get_param_value("window");
    // A request without a window parameter, or with a token no window has, still gets its asset,
    // but without the bridge script.
    if (const std::string window = window_for_token(token); !window.empty()) {
      // Each page served gets its own id, so a reloaded page's calls count from the start again.
      // The window's earlier page is gone: its calls still waiting for one it never sent go on.
      const std::string page = random_hex(16);
      {
        std::lock_guard lock(mutex_);
        std::erase_if(page_turns_, [&](const auto& entry) { return entry.second.window == window; });
        page_turns_.emplace(page, PageTurns{window});
      }
      // Wakes the earlier page's waiting calls so that they notice their entry is gone.
      turn_wake_.notify_all();
      injection.inline_script = bridge_script(invoke_key_, transport_script(token, page), event_stream_script(token));
    }
  }
  auto asset = config_.serve_asset(request.path, injection);
  if (!asset) {
    response.status = 500;
    response.set_content(asset.error(), "text/plain");
    return;
  }
  if (asset->content_security_policy) response.set_header("Content-Security-Policy", *asset->content_security_policy);
  // The body can carry the key and a page id made for this one load. A cached copy would bring
  // back an id whose turns have since been replaced.
  response.set_header("Cache-Control", "no-store");
  response.set_content(asset->body, asset->content_type);
}

Json TestShell::windows_json() {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  // Windows come out sorted by label, not in the order they were created. The lock stays held
  // throughout, as window_url expects.
  for (const auto& [label, window] : windows_) {
    list.push_back(Json{{"label", label},
                        {"title", window.layout.title},
                        {"visible", window.visible},
                        {"focused", window.focused},
                        {"minimized", window.minimized},
                        {"width", window.layout.width},
                        {"height", window.layout.height},
                        {"drags", window.drags},
                        {"url", window_url(window)}});
  }
  return list;
}

void TestShell::serve_control(const httplib::Request& request, httplib::Response& response) {
  if (!constant_time_equal(request.get_header_value("X-Parlowen-Control"), control_token_)) {
    send_json(response, 403, Json{{"error", "wrong control token"}});
    return;
  }
  // The route pattern guarantees the prefix, so substr stays in range: "/__control/close" gives
  // "close".
  const std::string action = request.path.substr(std::string("/__control/").size());
  if (action == "windows" && request.method == "GET") {
    send_json(response, 200, windows_json());
    return;
  }
  // Each remaining action needs a JSON object as its body, even an empty one. The body is read
  // before the action's name is checked, so an unknown action with no body answers 400, not 404.
  auto body = parse_body(request);
  if (!body) {
    send_json(response, 400, Json{{"error", body.error()}});
    return;
  }
  if (action == "close") {
    const std::string label = body->value("label", "");
    if (!has_window(label)) {
      send_json(response, 404, Json{{"error", "no window labelled " + label}});
      return;
    }
    // The host decides on the loop, as it would for a real close button. If it prevents the close,
    // the window stays and the answer says closed: false. The window may have gone by itself since
    // the check above, so the result of destroy is ignored.
    const bool closed = on_loop_and_wait([this, label] {
      if (handlers_->window_event(label, WindowEvent::CloseRequested) == EventOutcome::PreventDefault) return false;
      (void)destroy(label);
      return true;
    });
    send_json(response, 200, Json{{"closed", closed}});
  } else if (action == "clipboard") {
    {
      std::lock_guard lock(mutex_);
      // A body without "text" empties the clipboard.
      clipboard_ = body->value("text", "");
    }
    send_json(response, 200, Json(nullptr));
  } else if (action == "emit") {
    // Stands in for host subsystems that send events to the pages (hotkeys, recognition).
    const std::string event = body->value("event", "");
    if (event.empty()) {
      send_json(response, 400, Json{{"error", "emit needs an event name"}});
      return;
    }
    emit(event, body->contains("payload") ? (*body)["payload"] : Json(nullptr));
    send_json(response, 200, Json(nullptr));
  } else if (action == "hotkey") {
    // The key as the desktop would report it, once registered by the setup step.
    const std::string name = body->value("name", "");
    const auto key = name == "translate" ? std::optional(Hotkey::Translate)
                     : name == "scan"    ? std::optional(Hotkey::Scan)
                                         : std::nullopt;
    bool registered = false;
    {
      std::lock_guard lock(mutex_);
      // `key` is tested first because a name that is not known has no value to compare. Such a
      // name and a known key that was never registered both answer 404.
      registered = key && std::find(hotkeys_.begin(), hotkeys_.end(), *key) != hotkeys_.end();
    }
    if (!registered) {
      send_json(response, 404, Json{{"error", "no hotkey " + name + " is registered"}});
      return;
    }
    // The answer waits for the handler, so a test can look for its effects as soon as the request
    // returns.
    on_loop_and_wait([this, key] { handlers_->hotkey(*key); });
    send_json(response, 200, Json(nullptr));
  } else if (action == "tray") {
    const std::string id = body->value("id", "");
    bool offered = false;
    {
      std::lock_guard lock(mutex_);
      if (tray_) {
        // Item ids are checked against the tray the host made, so a test cannot press an item that
        // is not offered; without a tray, nothing is.
        for (const auto& item : tray_->items) offered = offered || item.id == id;
      }
    }
    if (!offered) {
      send_json(response, 404, Json{{"error", "the tray has no item " + id}});
      return;
    }
    // Quit may end the loop, so the answer does not wait for the handler.
    post([this, id] { handlers_->tray_menu(id); });
    send_json(response, 200, Json(nullptr));
  } else if (action == "screen") {
    serve_screen_control(*body, response);
  } else {
    send_json(response, 404, Json{{"error", "unknown control " + action}});
  }
}

// {monitors: [{x, y, scale, png}]}: the monitors the next capture photographs, each picture
// a base64 PNG; an empty list makes the capture find no monitors.
void TestShell::serve_screen_control(const Json& body, httplib::Response& response) {
  // Looking up a missing key in a const Json is undefined, so contains() has to come first.
  if (!body.contains("monitors") || !body["monitors"].is_array()) {
    send_json(response, 400, Json{{"error", "screen needs a monitors list"}});
    return;
  }
  // Gathered on the side and stored only when every picture has decoded, so a bad entry leaves the
  // previous screen as it was.
  std::vector<MonitorShot> shots;
  for (const auto& monitor : body["monitors"]) {
    auto png = base64_decode(monitor.value("png", ""));
    if (!png) {
      send_json(response, 400, Json{{"error", png.error()}});
      return;
    }
    auto image = pictures::decode_picture(*png, std::size_t{1} << 30);
    if (!image) {
      send_json(response, 400, Json{{"error", image.error()}});
      return;
    }
    // Missing fields fall back to a monitor at 0, 0 with scale 1, so {"png": ...} alone is enough.
    shots.push_back(MonitorShot{monitor.value("x", 0), monitor.value("y", 0), monitor.value("scale", 1.0f),
                                std::move(*image)});
  }
  {
    std::lock_guard lock(mutex_);
    screen_ = std::move(shots);
  }
  send_json(response, 200, Json(nullptr));
}

// The server tries patterns in the order they were added, so the GET route that matches every path
// must stay last, or it would swallow the event stream and the control requests.
void TestShell::install_routes() {
  server_->Post("/__ipc/loaded", [this](const httplib::Request& request, httplib::Response& response) {
    if (!request_is_local(request, response)) return;
    const std::string window = window_for_token(request.get_header_value("X-Parlowen-Window"));
    if (!constant_time_equal(request.get_header_value("X-Parlowen-Key"), invoke_key_) || window.empty()) {
      response.status = 403;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (auto it = windows_.find(window); it != windows_.end()) it->second.loaded = true;
    }
    loaded_wake_.notify_all();
    response.status = 204;
  });
  server_->Post("/__ipc/skipped", [this](const httplib::Request& request, httplib::Response& response) {
    if (!request_is_local(request, response)) return;
    const auto number = call_number(request);
    if (!constant_time_equal(request.get_header_value("X-Parlowen-Key"), invoke_key_) || !number) {
      response.status = 403;
      return;
    }
    // Needs no window token: the number counts only under the page id sent with it, and pass_turn
    // ignores an id it does not know.
    pass_turn(request.get_header_value("X-Parlowen-Page"), *number);
    response.status = 204;
  });
  server_->Post("/__ipc/invoke", [this](const httplib::Request& request, httplib::Response& response) {
    if (request_is_local(request, response)) serve_invoke(request, response);
  });
  server_->Get("/__ipc/events", [this](const httplib::Request& request, httplib::Response& response) {
    if (request_is_local(request, response)) serve_events(request, response);
  });
  auto control = [this](const httplib::Request& request, httplib::Response& response) {
    if (request_is_local(request, response)) serve_control(request, response);
  };
  server_->Get(R"(/__control/.*)", control);
  server_->Post(R"(/__control/.*)", control);
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    if (request_is_local(request, response)) serve_asset_request(request, response);
  });
}

int TestShell::run(const HostHandlers& handlers) {
  // Kept as a pointer, so the caller's handlers must stay alive until the loop has ended and the
  // server threads are joined.
  handlers_ = &handlers;
  install_routes();
  // The system picks a free port. It is stored before the server thread starts because request
  // checks and window addresses read it without a lock.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "error while running Parlowen: could not listen on 127.0.0.1\n");
    return 1;
  }
  server_thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The server's stop() does nothing before its loop runs, so an exit asked for at once (the
  // standard input closed early) would leave that loop, and the join below, waiting forever.
  while (!server_->is_running()) std::this_thread::yield();

  // Setup runs on this thread before the loop starts, so work it posts waits in the queue.
  // Returning here leaves the server thread to the destructor; the end watcher has not been
  // started yet.
  if (!create_windows_and_setup(*this, config_.windows, handlers)) return 1;
  std::string main_url;
  {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find("main"); it != windows_.end()) main_url = window_url(it->second);
  }
  // One line of JSON tells the process that started the shell where the main page is and which
  // control token to use. It comes after setup, so a reader can begin at once. The url is empty
  // when there is no window labelled "main".
  std::printf("%s\n", to_json_text(Json{{"url", main_url}, {"control", control_token_}}).c_str());
  // Output to a pipe is buffered, so without the flush the reader could wait for this line until
  // the shell exits.
  std::fflush(stdout);
  const bool watching = start_end_watcher();

  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return exiting_ || !queue_.empty(); });
    // An exit goes ahead of queued work, so items behind the one that asked for it are dropped.
    if (exiting_) break;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Work may post, emit or destroy windows, and each of these locks mutex_, which is not
    // recursive; holding it here would deadlock.
    lock.unlock();
    work();
    lock.lock();
  }
  const int code = exit_code_;
  lock.unlock();
  if (watching) {
    const std::uint64_t one = 1;
    // An eventfd takes exactly eight bytes. The write wakes the watcher's poll so that it can be
    // joined; if the watcher has already ended by asking to quit, the join returns at once.
    if (::write(watcher_stop_.get(), &one, sizeof one) < 0) std::perror("parlowen: end watcher");
    end_watcher_.join();
  }
  server_->stop();
  server_thread_.join();
  return code;
}

void TestShell::request_quit() {
  // Posted, so that the host's quit handler runs on the loop like the others, whichever thread
  // asks. Without such a handler the loop simply ends with code 0.
  post([this] {
    if (handlers_->quit) {
      handlers_->quit();
    } else {
      request_exit(0);
    }
  });
}

bool TestShell::start_end_watcher() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  // The signals are blocked in every thread (the test host's entry does so first), so they wait here.
  UniqueFd signals(::signalfd(-1, &stops, SFD_CLOEXEC));
  watcher_stop_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!signals || !watcher_stop_) {
    std::perror("parlowen: cannot watch for the end of input");
    return false;
  }
  // The thread owns the signal descriptor, while the stop descriptor stays a member so that run()
  // can write to it.
  end_watcher_ = std::thread([this, signals = std::move(signals)] {
    pollfd watched[3] = {{STDIN_FILENO, POLLIN, 0}, {signals.get(), POLLIN, 0}, {watcher_stop_.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(watched, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The stop is checked first, so a loop that has already ended is not asked to quit again.
      if (watched[2].revents != 0) return;
      // The signal is not read from its descriptor, since the watcher ends after the first one.
      if (watched[1].revents != 0) break;
      // Any event counts, not just POLLIN, because a closed pipe may report only a hang-up. Input
      // itself is read and thrown away; a read of 0 bytes, or an error other than an interruption,
      // counts as the end.
      if (watched[0].revents != 0) {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        break;
      }
    }
    // Reached by a signal, the end of input or a failed poll; the stop request returns above
    // without coming here.
    request_quit();
  });
  return true;
}

}  // namespace parlowen
