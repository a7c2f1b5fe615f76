#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/dispatcher.hpp"
#include "host/support/fake_shell.hpp"

namespace parlowen {
namespace {

Answer echo_text(App&, const Args& args, const Invocation&) {
  auto text = args.string("text");
  if (!text) return failure(text.error());
  return Json(*text);
}

Answer optional_source(App&, const Args& args, const Invocation&) {
  auto source = args.optional_string("source");
  if (!source) return failure(source.error());
  return Json(source->value_or("eng_Latn"));
}

Answer throws(App&, const Args&, const Invocation&) { throw std::runtime_error("disk on fire"); }

Answer answers_window(App&, const Args&, const Invocation& call) { return Json(call.window); }

// The resident memory of this process.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::atomic<std::size_t> peak_resident{0};
std::vector<std::string> kept_after_calls;

// A large call's work as the engine commands do it: the text cut into many pieces below the
// size the allocator maps on its own, freed when the call ends, while a small allocation made
// after them stays. Only an explicit trim gives the freed pieces back to the system.
Answer cuts_into_pieces(App&, const Args& args, const Invocation&) {
  auto text = args.string("text");
  if (!text) return failure(text.error());
  std::vector<std::string> pieces;
  pieces.reserve(text->size() / 2000 + 1);
  for (std::size_t at = 0; at < text->size(); at += 2000) pieces.push_back(text->substr(at, 2000));
  peak_resident = std::max(peak_resident.load(), resident_bytes());
  kept_after_calls.emplace_back(3000, 'k');
  return Json(pieces.size());
}

// Work of the "in_lane" command: records its start and end, and the first call of lane "held"
// waits until the test lets it go, so later calls arrive while it runs.
struct LaneLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::map<std::string, int> running;  // calls running now, per lane
  int most_at_once = 0;                // in any one lane
  bool release = false;
};
LaneLog lane_log;

Answer runs_in_lane(App&, const Args& args, const Invocation&) {
  const std::string lane = args.string("lane").value_or("");
  const std::string id = args.string("id").value_or("");
  std::unique_lock lock(lane_log.mutex);
  lane_log.events.push_back("start " + id);
  lane_log.most_at_once = std::max(lane_log.most_at_once, ++lane_log.running[lane]);
  lane_log.changed.notify_all();
  if (id == "held 1") lane_log.changed.wait(lock, [] { return lane_log.release; });
  lane_log.events.push_back("end " + id);
  --lane_log.running[lane];
  lane_log.changed.notify_all();
  return Json(id);
}

const std::array kTable{
    Command{"quick_expand", Runs::EventLoop, "", &echo_text},
    Command{"engine_translate", Runs::Task, "translate task failed", &optional_source},
    Command{"job_save", Runs::Task, "job save task failed", &throws},
    Command{"loop_throws", Runs::EventLoop, "", &throws},
    Command{"who_calls", Runs::EventLoop, "", &answers_window},
    Command{"cut_into_pieces", Runs::Task, "cut task failed", &cuts_into_pieces, nullptr, [](const Args&) {
              return std::string("pieces");
            }},
    Command{"in_lane", Runs::Task, "lane task failed", &runs_in_lane, nullptr, [](const Args& args) {
              return args.string("lane").value_or("");
            }},
};

// Only an outer bound for a call that never ends: cutting 48 MiB on a loaded two-core machine
// takes far longer than it does at rest.
constexpr auto kNeverAnswered = std::chrono::seconds(120);

// Collects the one answer of a call, from whatever thread gives it.
struct AnswerBox {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Answer> answer;
  int count = 0;

  Responder responder() {
    return Responder([this](const Answer& value) {
      std::lock_guard lock(mutex);
      answer = value;
      ++count;
      ready.notify_all();
    });
  }
  Answer wait() {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(ready.wait_for(lock, kNeverAnswered, [&] { return answer.has_value(); }));
    return answer.value_or(failure("no answer"));
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime{std::chrono::milliseconds(200)};
  App app{shell, context, &runtime};

  Answer call(const std::string& command, const char* args, const std::string& window = "main") {
    AnswerBox box;
    Invocation invocation{command, Payload{Json::parse(args)}, window, box.responder()};
    if (!dispatch_command(app, invocation, kTable)) {
      return failure("not handled");
    }
    return box.wait();
  }
};

struct DispatchCase {
  const char* name;
  const char* command;
  const char* args;
  Answer expected;
};

class DispatchTableTest : public DispatcherTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTableTest, AnswersExactly) {
  const auto& param = GetParam();
  EXPECT_EQ(call(param.command, param.args), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchTableTest,
    ::testing::Values(
        DispatchCase{"event_loop_value", "quick_expand", R"({"text":"hello"})", Json("hello")},
        DispatchCase{"missing_key", "quick_expand", "{}",
                     failure("invalid args `text` for command `quick_expand`: command quick_expand missing required key "
                             "text")},
        DispatchCase{"unread_members", "quick_expand", R"({"text":"x","extra":1})", Json("x")},
        DispatchCase{"optional_as_null", "engine_translate", R"({"source":null})", Json("eng_Latn")},
        DispatchCase{"optional_absent", "engine_translate", "{}", Json("eng_Latn")},
        DispatchCase{"optional_given", "engine_translate", R"({"source":"fra_Latn"})", Json("fra_Latn")},
        DispatchCase{"task_wrong_type", "engine_translate", R"({"source":7})",
                     failure("invalid args `source` for command `engine_translate`: invalid type: integer `7`, "
                             "expected a string")},
        DispatchCase{"task_throws", "job_save", "{}", failure("job save task failed: disk on fire")},
        DispatchCase{"event_loop_throws", "loop_throws", "{}", failure("disk on fire")},
        DispatchCase{"wrong_case", "Quick_expand", "{}", failure("not handled")},
        DispatchCase{"prefix_of_a_name", "quick", "{}", failure("not handled")}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatcherTest, TheWindowComesFromTheInvocation) {
  EXPECT_EQ(call("who_calls", R"({"window":"main"})", "quick"), Json("quick"));
}

TEST_F(DispatcherTest, AppKeepsServingAfterATaskThrows) {
  EXPECT_FALSE(call("job_save", "{}").has_value());
  EXPECT_EQ(call("engine_translate", "{}"), Json("eng_Latn"));
}

TEST_F(DispatcherTest, UnknownNamesAnswerNotFoundThroughTheHandler) {
  for (const char* name : {"no_such_command", "Quick_hide", "open_External", ""}) {
    AnswerBox box;
    handle_invoke(app, Invocation{name, Payload{}, "main", box.responder()});
    EXPECT_EQ(box.wait(), failure(std::string("Command ") + name + " not found"));
    EXPECT_EQ(box.count, 1);
  }
}

TEST_F(DispatcherTest, ManyTasksInFlightAllAnswer) {
  constexpr int kCalls = 40;
  std::vector<std::unique_ptr<AnswerBox>> boxes;
  for (int i = 0; i < kCalls; ++i) {
    boxes.push_back(std::make_unique<AnswerBox>());
    Invocation invocation{"engine_translate", Payload{Json{{"source", std::to_string(i)}}}, "main",
                          boxes.back()->responder()};
    ASSERT_TRUE(dispatch_command(app, invocation, kTable));
  }
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(boxes[i]->wait(), Json(std::to_string(i)));
}

TEST_F(DispatcherTest, LargeCallsGiveTheirMemoryBackWhenTheyEnd) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine and ignores a trim";
#endif
  constexpr std::size_t kText = std::size_t{48} << 20;
  const std::size_t before = resident_bytes();
  for (int call_number = 0; call_number < 3; ++call_number) {
    Json args{{"text", std::string(kText, 'a')}};
    AnswerBox box;
    Invocation invocation{"cut_into_pieces", Payload{std::move(args)}, "main", box.responder()};
    invocation.body_bytes = kText + 12;
    ASSERT_TRUE(dispatch_command(app, invocation, kTable));
    EXPECT_EQ(box.wait(), Json(kText / 2000 + 1));
  }
  // The calls of one lane run in turn, so this one starts once the last large call has ended.
  AnswerBox last;
  Invocation after{"cut_into_pieces", Payload{Json{{"text", "small"}}}, "main", last.responder()};
  ASSERT_TRUE(dispatch_command(app, after, kTable));
  EXPECT_EQ(last.wait(), Json(1));

  const std::size_t peak = peak_resident.load();
  ASSERT_GT(peak, before + kText) << "the calls never held their pieces";
  // Kept without the trim: about the text's size in pieces; with it, little more than the start.
  const std::size_t now = resident_bytes();
  EXPECT_LT(now, before + kText / 4) << "kept " << (now - before) / 1024 / 1024 << " MB of a peak "
                                     << (peak - before) / 1024 / 1024 << " MB above the start";
}

TEST_F(DispatcherTest, CallsOfOneLaneRunOneAtATimeInArrivalOrderBesideOtherLanes) {
  const auto dispatch = [&](const std::string& lane, const std::string& id, AnswerBox& box) {
    Invocation invocation{"in_lane", Payload{Json{{"lane", lane}, {"id", id}}}, "main", box.responder()};
    ASSERT_TRUE(dispatch_command(app, invocation, kTable));
  };
  std::array<AnswerBox, 4> held;
  dispatch("held", "held 1", held[0]);
  {
    std::unique_lock lock(lane_log.mutex);
    ASSERT_TRUE(lane_log.changed.wait_for(lock, kNeverAnswered, [] { return !lane_log.events.empty(); }));
  }
  for (int i = 1; i < 4; ++i) dispatch("held", "held " + std::to_string(i + 1), held[i]);
  // Another lane goes on while the first one waits.
  AnswerBox other;
  dispatch("other", "other", other);
  EXPECT_EQ(other.wait(), Json("other"));
  {
    std::lock_guard lock(lane_log.mutex);
    EXPECT_EQ(lane_log.events, (std::vector<std::string>{"start held 1", "start other", "end other"}));
    lane_log.release = true;
  }
  lane_log.changed.notify_all();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(held[i].wait(), Json("held " + std::to_string(i + 1)));
  std::lock_guard lock(lane_log.mutex);
  EXPECT_EQ(lane_log.events, (std::vector<std::string>{"start held 1", "start other", "end other", "end held 1",
                                                       "start held 2", "end held 2", "start held 3", "end held 3",
                                                       "start held 4", "end held 4"}));
  EXPECT_EQ(lane_log.most_at_once, 1);
}

TEST(CommandTableTest, JobCommandsOfOneKeyAndBatchWritesOfOneFolderShareALane) {
  const auto lane = [](std::string_view name, const Json& args) {
    const auto table = command_table();
    const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    EXPECT_NE(it, table.end()) << name;
    EXPECT_NE(it->lane, nullptr) << name;
    return it->lane(Args(std::string(name), Payload{args}));
  };
  const Json key{{"key", "a.docx|10|spa_Latn"}};
  EXPECT_EQ(lane("job_save", key), lane("job_clear", key));
  EXPECT_EQ(lane("job_load", key), lane("job_clear", key));
  EXPECT_NE(lane("job_save", key), lane("job_save", Json{{"key", "b.docx|10|spa_Latn"}}));
  // Folder names that come to one folder on disk are one lane.
  EXPECT_EQ(lane("batch_write", Json{{"folder", "f?es"}}), lane("batch_write", Json{{"folder", "f*es"}}));
  EXPECT_NE(lane("batch_write", Json{{"folder", "f.es"}}), lane("batch_write", Json{{"folder", "f.de"}}));
}

TEST(ResponderTest, AnswersOnlyOnce) {
  int calls = 0;
  Responder respond([&](const Answer&) { ++calls; });
  respond(Json(1));
  respond(Json(2));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(respond.answered());
}

TEST(RuntimeTest, GrowsWhileWorkersAreBusy) {
  Runtime runtime(std::chrono::milliseconds(100));
  std::mutex mutex;
  std::condition_variable release;
  bool go = false;
  int started = 0;
  int finished = 0;
  std::condition_variable all_started;
  // Four blocked tasks must not keep a fifth from running.
  for (int i = 0; i < 4; ++i) {
    runtime.spawn([&] {
      std::unique_lock lock(mutex);
      ++started;
      all_started.notify_all();
      release.wait(lock, [&] { return go; });
      ++finished;
      all_started.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(all_started.wait_for(lock, kNeverAnswered, [&] { return started == 4; }));
  }
  AnswerBox box;
  Responder respond = box.responder();
  runtime.spawn([&] { respond(Json("fifth")); });
  EXPECT_EQ(box.wait(), Json("fifth"));
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  release.notify_all();
  std::unique_lock lock(mutex);
  EXPECT_TRUE(all_started.wait_for(lock, kNeverAnswered, [&] { return finished == 4; }));
}

// The real table: which commands answer on the event loop and which run as tasks, and the
// label a task's abnormal end is reported under.
struct RealRow {
  std::string name;
  Runs runs;
  std::string lost_task;
  bool before_task;
  bool operator==(const RealRow&) const = default;
};

void PrintTo(const RealRow& row, std::ostream* out) {
  *out << row.name << (row.runs == Runs::Task ? " task \"" : " event loop \"") << row.lost_task << "\""
       << (row.before_task ? " with a step before" : "");
}

TEST(CommandTableTest, RunsEachCommandWhereItBelongsWithItsFailureLabel) {
  std::vector<RealRow> rows;
  for (const auto& command : command_table()) {
    rows.push_back({std::string(command.name), command.runs, std::string(command.lost_task), command.before_task != nullptr});
  }
  EXPECT_EQ(rows, (std::vector<RealRow>{
                      {"engine_status", Runs::EventLoop, "", false},
                      {"engine_translate", Runs::Task, "translate task failed", false},
                      {"engine_embed", Runs::Task, "embed task failed", false},
                      {"engine_install", Runs::Task, "install task failed", true},
                      {"engine_cancel_install", Runs::EventLoop, "", false},
                      {"engine_ensure_judge", Runs::Task, "checker task failed", false},
                      {"engine_uninstall", Runs::Task, "uninstall task failed", false},
                      {"engine_disk_usage", Runs::EventLoop, "", false},
                      {"ocr_capture", Runs::EventLoop, "", false},
                      {"ocr_get_screen", Runs::EventLoop, "", false},
                      {"ocr_region", Runs::Task, "ocr task failed", false},
                      {"ocr_cancel", Runs::EventLoop, "", false},
                      {"ocr_file", Runs::Task, "ocr task failed", false},
                      {"quick_hide", Runs::EventLoop, "", false},
                      {"quick_expand", Runs::EventLoop, "", false},
                      {"read_clipboard_text", Runs::EventLoop, "", false},
                      {"open_external", Runs::EventLoop, "", false},
                      {"net_request", Runs::Task, "request task failed", false},
                      {"account_token_get", Runs::Task, "token task failed", false},
                      {"account_token_set", Runs::Task, "token task failed", false},
                      {"account_token_delete", Runs::Task, "token task failed", false},
                      {"job_save", Runs::Task, "job save task failed", false},
                      {"job_append", Runs::Task, "job append task failed", false},
                      {"job_load", Runs::Task, "job load task failed", false},
                      {"job_clear", Runs::Task, "job clear task failed", false},
                      {"batch_open_folder", Runs::Task, "batch folder task failed", false},
                      {"batch_write", Runs::Task, "batch write task failed", false},
                      {"batch_reveal", Runs::Task, "reveal task failed", false},
                  }));
}

TEST_F(DispatcherTest, RealTableAnswersEventLoopRowsOnTheCallingThreadAndTasksOnAWorker) {
  // Without an engine core every engine command fails at once, so nothing here touches the disk.
  for (const char* name : {"engine_status", "engine_translate", "engine_embed", "engine_install",
                           "engine_ensure_judge", "engine_uninstall", "open_external"}) {
    SCOPED_TRACE(name);
    std::promise<std::thread::id> answered;
    auto answered_on = answered.get_future();
    Invocation invocation{name, Payload{Json::parse("{}")}, "main", Responder([&](const Answer& answer) {
                            EXPECT_FALSE(answer.has_value());
                            answered.set_value(std::this_thread::get_id());
                          })};
    ASSERT_TRUE(dispatch_command(app, invocation));
    ASSERT_EQ(answered_on.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const bool task = std::string(name) != "engine_status" && std::string(name) != "open_external";
    EXPECT_EQ(answered_on.get() != std::this_thread::get_id(), task);
  }
}

}  // namespace
}  // namespace parlowen
