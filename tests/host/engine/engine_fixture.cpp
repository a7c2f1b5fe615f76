/*
 * Gives each engine test a private profile folder, a fresh engine core and a fake engine program,
 * and reads back what that program did. Tests talk to the fake engine through files: script writes
 * its instructions, and log parses the lines it leaves, on which request_lines and engine_pids
 * build. Both paths travel in environment variables, which belong to the whole process, so tests
 * of this kind cannot share a process in parallel. The command helpers call the engine functions
 * directly with the current core and the sink that records events.
 */
#include "engine_fixture.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/commands.hpp"
#include "engine/constants.hpp"
#include "engine/request_files.hpp"
#include "base/args.hpp"

namespace parlowen::engine::testing {

namespace fs = std::filesystem;

// Fields not set here keep the defaults of EngineTimings.
EngineTimings short_timings() {
  EngineTimings timings;
  timings.ready_timeout = std::chrono::seconds(30);  // an outer bound only: no test waits it out
  timings.oneshot_poll = std::chrono::milliseconds(5);
  timings.idle_check = std::chrono::milliseconds(20);
  timings.idle_limit = std::chrono::milliseconds(100);
  return timings;
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. A dead child still
// counts as existing until its parent waits for it.
bool process_exists(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline catches a condition that came true during the final sleep,
  // and means that a limit of zero still checks once.
  return condition();
}

// The environment is settled before the core is built: settings from the developer's shell are
// removed, and the log path is in place for any engine started later.
void EngineTest::SetUp() {
  profile_.emplace("parlowen-engine-test");
  for (const char* name : {"PARLOWEN_ENGINE_CLI", "PARLOWEN_ENGINE_MODEL", "PARLOWEN_ENGINE_JUDGE",
                           "PARLOWEN_GPU_LAYERS", "FAKE_ENGINE_SCRIPT", "FAKE_ENGINE_HOLD"}) {
    ::unsetenv(name);
  }
  ::setenv("FAKE_ENGINE_LOG", (profile() / "engine.log").c_str(), 1);
  reset_core(short_timings());
}

// The core goes first, so that no daemon is still using the folder when it is removed.
void EngineTest::TearDown() {
  core_.reset();  // ends any daemon
  profile_.reset();
}

fs::path EngineTest::engine_folder() const { return profile_->data_folder() / "engine"; }
fs::path EngineTest::legacy_folder() const { return profile() / ".yavun" / "translate"; }

fs::path EngineTest::install_engine(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  const fs::path link = folder / name;
  fs::create_symlink(FAKE_ENGINE_PATH, link);
  return link;
}

// Growing an empty file by resizing leaves a hole on file systems that support it, so a model of
// full size takes almost no disk space or time.
fs::path EngineTest::make_file(const fs::path& path, std::uint64_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, bytes);
  return path;
}

void EngineTest::install_all(bool with_judge, EngineProgram program) {
  if (program == EngineProgram::linked) {
    install_engine(engine_folder());
  } else {
    fs::create_directories(engine_folder());
    fs::copy_file(FAKE_ENGINE_PATH, engine_folder() / "parlowen-engine-vk.exe");
  }
  make_file(engine_folder() / std::string(MODEL_FILE), MODEL_BYTES);
  if (with_judge) make_file(engine_folder() / std::string(JUDGE_FILE), JUDGE_BYTES);
}

// Each call replaces the previous script. An empty list leaves an empty file, with the variable
// still pointing at it.
void EngineTest::script(const std::vector<std::string>& lines) {
  const fs::path path = profile() / "engine.script";
  std::ofstream out(path);
  for (const auto& line : lines) out << line << "\n";
  ::setenv("FAKE_ENGINE_SCRIPT", path.c_str(), 1);
}

namespace {

// Undoes the log's backslash escapes. For \x09 the index stands on the x, the two hex digits
// become one tab, and the index skips them. A backslash at the very end is kept, and an unknown
// escape yields the character after it.
std::string unescape_log(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 'x': out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16))); i += 2; break;
      default: out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Splits on tabs before unescaping, so an escaped tab inside a field does not cut it in two. Lines
// without both a pid and a kind are skipped, and a log that does not exist yet gives an empty
// list.
std::vector<LogEntry> EngineTest::log() const {
  std::vector<LogEntry> entries;
  std::ifstream in(profile() / "engine.log");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    std::stringstream fields(line);
    std::string part;
    while (std::getline(fields, part, '\t')) parts.push_back(unescape_log(part));
    if (parts.size() < 2) continue;
    entries.push_back({std::stol(parts[0]), parts[1], {parts.begin() + 2, parts.end()}});
  }
  return entries;
}

std::vector<LogEntry> EngineTest::log(const std::string& kind) const {
  std::vector<LogEntry> matching;
  for (auto& entry : log()) {
    if (entry.kind == kind) matching.push_back(entry);
  }
  return matching;
}

std::vector<std::string> EngineTest::request_lines() const {
  std::vector<std::string> lines;
  // Splitting drops an empty last field, so an empty input line arrives here with no fields and is
  // restored as "".
  for (const auto& entry : log("stdin")) lines.push_back(entry.fields.empty() ? "" : entry.fields[0]);
  return lines;
}

std::vector<long> EngineTest::engine_pids(const std::string& mode) const {
  std::vector<long> pids;
  for (const auto& entry : log("start")) {
    if (!entry.fields.empty() && entry.fields[0] == mode) pids.push_back(entry.pid);
  }
  return pids;
}

std::vector<std::string> EngineTest::leftover_request_files() const {
  std::vector<std::string> names;
  auto dir = request_dir();
  // The problem is returned as if it were a file name, so a test that expects an empty list fails
  // and shows the reason.
  if (!dir) return {"request folder unavailable: " + dir.error()};
  for (const auto& entry : fs::directory_iterator(*dir)) names.push_back(entry.path().filename().string());
  return names;
}

EngineCore& EngineTest::core() { return *core_; }

// The old core is destroyed before the new one exists, so the two never run side by side. The
// callback holds its own shares of the list and mutex, and the lock lets it be called from another
// thread while a test reads. Diagnostics from earlier cores are kept.
void EngineTest::reset_core(EngineTimings timings) {
  timings_ = timings;
  core_.reset();
  auto lines = diagnostics_;
  auto mutex = diagnostics_mutex_;
  core_ = std::make_unique<EngineCore>(EngineConfig{timings,
                                                    [lines, mutex](std::string_view line) {
                                                      std::lock_guard lock(*mutex);
                                                      lines->emplace_back(line);
                                                    },
                                                    [card = graphics_card_] { return card; }});
}

void EngineTest::without_graphics_card() {
  graphics_card_ = false;
  // The core's callback holds a copy of the flag from when it was built, so changing the flag
  // alone would have no effect.
  reset_core(timings_);
}

std::vector<std::string> EngineTest::diagnostics() const {
  std::lock_guard lock(*diagnostics_mutex_);
  return *diagnostics_;
}

Answer EngineTest::translate(const Json& args) {
  Payload payload{args, false};
  return engine_translate({*core_, sink}, Args("engine_translate", payload));
}

Answer EngineTest::embed(const Json& args) {
  Payload payload{args, false};
  return engine_embed({*core_, sink}, Args("engine_embed", payload));
}

std::vector<std::string> EngineTest::states() const {
  std::vector<std::string> states;
  for (const auto& payload : sink.payloads(DAEMON_STATE_EVENT)) states.push_back(payload.at("state").get<std::string>());
  return states;
}

Json EngineTest::status() {
  const Payload none;
  return engine_status({*core_, sink}, Args("engine_status", none)).value();
}

}  // namespace parlowen::engine::testing
