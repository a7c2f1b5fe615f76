// A stand-in for the translation engine that speaks the host's whole protocol: the daemon
// (--serve, READY, request lines, OK replies with reply files) and the one-shot command line.
// FAKE_ENGINE_SCRIPT names a behaviour script; FAKE_ENGINE_LOG receives what the tests check.
//
// Script lines, "<section> <verb> [argument]", arguments with \t \n \r \\ \xHH escapes:
//   start print <line> | ready | sleep <ms> | exit <code> | hang | close-stdin | gpu-fails | hold
//       run in order by a daemon before it reads requests; without any, "ready"
//   request ok | text <reply file> | empty | no-file | reply <line> | silent | exit <code>
//           | bytes <n> | nan <index> | delay <ms> <verb> [argument] | hold[:<name>] <verb> [argument]
//       one per request line, in order; requests beyond the list get "ok"
//   hold waits while the file FAKE_ENGINE_HOLD names exists, hold:<name> while that name with
//   ".<name>" added exists, so a test decides when a step ends instead of a clock
//   oneshot text <reply file> | no-file | stdout <bytes> | sleep <ms> | signal <n> | exit <code>
//           | hold-stdout <ms>
//       a one-shot run writes its reply file first, then runs the rest in order; hold-stdout
//       leaves a child (logged as "holder" with its pid) that keeps standard output open for <ms>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "embedding.hpp"
#include "script.hpp"

namespace fake_engine {
namespace {

std::vector<std::string> open_fds;  // inherited descriptors above 2, taken before anything opens

void note_open_fds() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == own) continue;
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    open_fds.push_back(std::string(entry->d_name) + ":" + (n > 0 ? std::string(target, n) : "?"));
  }
  ::closedir(dir);
}

// "<pid>\t<kind>\t<field>…" appended as one write, so concurrent engines never interleave.
void log(const std::string& kind, const std::vector<std::string>& fields = {}) {
  const char* path = std::getenv("FAKE_ENGINE_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string line = std::to_string(::getpid());
  line.append("\t").append(kind);
  for (const auto& field : fields) line.append("\t").append(escape(field));
  line.append("\n");
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) std::perror("fake engine: log");
  ::close(fd);
}

void put(const std::string& bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) std::exit(0);  // the host is gone
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void sleep_ms(const std::string& ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str()))); }

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reply files appear whole: written under a temporary name, then renamed into place.
void write_reply_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) std::perror("fake engine: rename");
}

std::string pseudo_translation(const std::string& text, const std::string& target) {
  return "[fake " + target + "] " + text;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1) {
    fields.push_back(line.substr(begin, tab - begin));
  }
  fields.push_back(line.substr(begin));
  return fields;
}

// Waits for the host to close our input, then leaves quietly.
[[noreturn]] void wait_for_eof() {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    // Input already closed by a directive: live until the host ends us.
    if (n < 0 && errno == EBADF) {
      for (;;) ::pause();
    }
    break;
  }
  log("exit", {"eof"});
  std::exit(0);
}

// Waits while the gate file exists: FAKE_ENGINE_HOLD itself for "hold", with ".<name>" added
// for "hold:<name>".
void hold_while_gated(const std::string& verb) {
  const char* held = std::getenv("FAKE_ENGINE_HOLD");
  if (held == nullptr || *held == '\0') return;
  std::string gate = held;
  if (verb.size() > 5) gate += "." + verb.substr(5);
  while (::access(gate.c_str(), F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool is_hold(const std::string& verb) { return verb == "hold" || verb.starts_with("hold:"); }

void answer(const std::vector<std::string>& fields, Directive action) {
  if (is_hold(action.verb)) {
    hold_while_gated(action.verb);
    const auto space = action.argument.find(' ');
    action = {action.argument.substr(0, space), space == std::string::npos ? "" : action.argument.substr(space + 1)};
    if (action.verb.empty()) action.verb = "ok";
  }
  if (action.verb == "delay") {
    const auto space = action.argument.find(' ');
    sleep_ms(action.argument.substr(0, space));
    const std::string rest = space == std::string::npos ? "ok" : action.argument.substr(space + 1);
    const auto verb_end = rest.find(' ');
    action = {rest.substr(0, verb_end), verb_end == std::string::npos ? "" : rest.substr(verb_end + 1)};
  }
  if (fields.size() != 4) {
    put("ERR bad request line\n");
    return;
  }
  const std::string& in = fields[0];
  const std::string& out = fields[3];
  const bool embedding = fields[1] == "EMBED";
  const std::string& verb = action.verb;

  if (verb == "silent") return;
  if (verb == "exit") std::exit(std::atoi(action.argument.c_str()));
  if (verb == "reply") return put(action.argument + "\n");
  if (verb == "no-file") return put("OK\n");
  if (verb == "empty") {
    write_reply_file(out, "");
    return put("OK\n");
  }
  if (verb == "text") {
    write_reply_file(out, action.argument);
    return put("OK\n");
  }

  bool readable = false;
  const std::string text = read_file(in, readable);
  if (!readable) return put("ERR cannot read " + in + "\n");
  if (!embedding) {
    // What was asked, for tests that cannot read the window that asked.
    log("text", {fields[1], text});
    write_reply_file(out, pseudo_translation(text, fields[1]));
    return put("OK\n");
  }
  std::vector<float> vector = embed(text);
  if (verb == "nan") vector.at(std::stoul(action.argument)) = std::numeric_limits<float>::quiet_NaN();
  std::string bytes = vector_bytes(vector);
  if (verb == "bytes") bytes.resize(std::stoul(action.argument), '\0');
  write_reply_file(out, bytes);
  put("OK\n");
}

int serve(Script& script, bool gpu) {
  if (script.start.empty()) script.start.push_back({"ready", ""});
  for (const auto& step : script.start) {
    // An engine without a usable GPU refuses the layers and waits to be ended.
    if (step.verb == "gpu-fails" && gpu) {
      put("ERR no GPU device\n");
      wait_for_eof();
    }
    if (step.verb == "ready") put("READY\n");
    if (step.verb == "print") put(step.argument + "\n");
    if (step.verb == "sleep") sleep_ms(step.argument);
    if (step.verb == "exit") std::exit(std::atoi(step.argument.c_str()));
    if (step.verb == "hang") wait_for_eof();
    if (step.verb == "close-stdin") ::close(STDIN_FILENO);
    if (is_hold(step.verb)) hold_while_gated(step.verb);
  }

  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EBADF) wait_for_eof();
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      log("stdin", {line});
      Directive action{"ok", ""};
      if (!script.requests.empty()) {
        action = script.requests.front();
        script.requests.pop_front();
      }
      answer(split_tabs(line), action);
    }
  }
  log("exit", {"eof"});
  return 0;
}

int oneshot(const Script& script, char** argv) {
  const std::string in = argv[2], target = argv[3], out = argv[5];
  bool write_file = true;
  std::string reply;
  bool readable = false;
  const std::string text = read_file(in, readable);
  reply = readable ? pseudo_translation(text, target) : "";
  for (const auto& step : script.oneshot) {
    if (step.verb == "no-file") write_file = false;
    if (step.verb == "text") reply = step.argument;
  }
  if (write_file) write_reply_file(out, reply);
  for (const auto& step : script.oneshot) {
    if (step.verb == "stdout") put(step.argument);
    if (step.verb == "sleep") sleep_ms(step.argument);
    if (step.verb == "hold-stdout") {
      const pid_t holder = ::fork();
      if (holder == 0) {
        sleep_ms(step.argument);
        ::_exit(0);
      }
      // Logged here: the child may be ended before it could log anything itself.
      if (holder > 0) log("holder", {std::to_string(holder)});
    }
    if (step.verb == "signal") {
      std::signal(std::atoi(step.argument.c_str()), SIG_DFL);
      std::raise(std::atoi(step.argument.c_str()));
    }
    if (step.verb == "exit") return std::atoi(step.argument.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace fake_engine

int main(int argc, char** argv) {
  using namespace fake_engine;
  note_open_fds();
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* threads = std::getenv("PW1_THREADS");
  const bool serving = argc >= 2 && std::string(argv[1]) == "--serve";
  const bool one_shot = !serving && argc == 6;
  log("start", {serving ? "serve" : one_shot ? "oneshot" : "usage"});
  log("argv", args);
  log("threads", {threads == nullptr ? "(unset)" : threads});
  log("fds", open_fds);

  Script script = load_script(std::getenv("FAKE_ENGINE_SCRIPT"));
  if (serving) return serve(script, std::find(args.begin(), args.end(), "--gpu-layers") != args.end());
  if (one_shot) return oneshot(script, argv);
  put("usage: parlowen-engine --serve <model> [--gpu-layers N] [--judge <checker>]\n"
      "   or: parlowen-engine <model> <in-file> <target> <source> <out-file>\n");
  return 2;
}
