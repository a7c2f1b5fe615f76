/*
 * Drives translation requests from their JSON arguments to the answer, with a scripted fake engine
 * in place of the real one. A request normally goes as one line to a long-lived daemon, with the
 * text passed in files; if the daemon fails, a one-shot run of the engine takes over, while a
 * time-out or a shutdown ends the request. The tests check the answer together with its traces:
 * announced states, logged processes and request lines, and files left in the request folder. A
 * script applies to what the engine does next, so it is set before the request and replaced when
 * later requests should succeed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/constants.hpp"
#include "engine/request_files.hpp"
#include "engine/status.hpp"
#include "engine_fixture.hpp"

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keys in extra are added last and replace the defaults, so a case can override the target as well
// as add a time-out.
Json sentence(const std::string& text, Json extra = Json::object()) {
  Json args = {{"text", text}, {"target", "deu_Latn"}};
  for (auto& [key, value] : extra.items()) args[key] = value;
  return args;
}

// Turns success and failure into one string, so a single comparison covers both and a mismatch
// prints the actual error. A successful answer must be a JSON string, or get throws.
std::string answer_text(const Answer& answer) {
  return answer ? answer->get<std::string>() : "failure: " + answer.error();
}

struct SourceCase {
  std::string label;
  Json source;  // discarded: the key is absent
  std::string sent;
};

class RequestLineTest : public EngineTest, public ::testing::WithParamInterface<SourceCase> {};

// The line has four fields separated by tabs: input file, target code, source code and output
// file. The text itself is not in it, only the file that holds it.
TEST_P(RequestLineTest, CarriesFilesAndCodes) {
  install_all();
  Json args = sentence("Hello");
  if (!GetParam().source.is_discarded()) args["source"] = GetParam().source;
  EXPECT_EQ(answer_text(translate(args)), "[fake deu_Latn] Hello");

  const auto lines = request_lines();
  ASSERT_EQ(lines.size(), 1U);
  const std::string dir = request_dir()->string();
  const std::string pid = std::to_string(::getpid());
  // The folder path is escaped first, because a dot or plus in it would act as a pattern. The
  // number in the input name is captured and demanded again by the back-reference: for pid 42,
  // parlowen-42-7-in.txt must go with parlowen-42-7-out.txt.
  const std::regex shape(std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         "/parlowen-" + pid + "-([0-9]+)-in\\.txt\tdeu_Latn\t" + GetParam().sent + "\t" +
                         std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         "/parlowen-" + pid + "-\\1-out\\.txt");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// An absent key and null both mean eng_Latn, but an empty string is a value and is sent on as an
// empty field. The discarded Json serves as the mark for absent, since null is a case of its own.
INSTANTIATE_TEST_SUITE_P(Sources, RequestLineTest,
                         ::testing::Values(SourceCase{"Absent", Json(Json::value_t::discarded), "eng_Latn"},
                                           SourceCase{"Null", nullptr, "eng_Latn"},
                                           SourceCase{"Empty", "", ""},
                                           SourceCase{"Given", "fra_Latn", "fra_Latn"}),
                         [](const auto& info) { return info.param.label; });

TEST_F(EngineTest, FirstRequestAnnouncesTheStartAndLaterOnesReuseTheDaemon) {
  install_all();
  EXPECT_EQ(answer_text(translate(sentence("one"))), "[fake deu_Latn] one");
  EXPECT_THAT(states(), ElementsAre("starting", "ready"));
  EXPECT_EQ(sink.events().front().second, R"({"state":"starting"})");
  EXPECT_EQ(answer_text(translate(sentence("two"))), "[fake deu_Latn] two");
  // Unchanged after the second request: states are announced for a start, not for each sentence.
  EXPECT_THAT(states(), ElementsAre("starting", "ready"));
  EXPECT_EQ(engine_pids("serve").size(), 1U);
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
}

TEST_F(EngineTest, ReplyTextIsTrimmed) {
  install_all();
  // The doubled backslashes keep the escapes as text in the script line; the engine turns them
  // into the tab and line end that must be trimmed away. The space inside the reply has to
  // survive.
  script({"request text \\t  Guten Tag \\r\\n"});
  EXPECT_EQ(answer_text(translate(sentence("Good day"))), "Guten Tag");
}

struct FallbackCase {
  std::string label;
  std::vector<std::string> script;
};

class DaemonFailureTest : public EngineTest, public ::testing::WithParamInterface<FallbackCase> {};

// Each of these stops the daemon and hands the sentence to a one-shot run; the next request
// starts a new daemon.
TEST_P(DaemonFailureTest, FallsBackToOneShotAndRestartsLater) {
  install_all();
  script(GetParam().script);
  // The caller sees an ordinary translation; the failure shows only in the process log and the
  // status.
  EXPECT_EQ(answer_text(translate(sentence("Hello"))), "[fake deu_Latn] Hello");
  const auto first = engine_pids("serve");
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(engine_pids("oneshot").size(), 1U);
  EXPECT_FALSE(process_exists(first[0]));
  EXPECT_EQ(status().at("daemonLive"), false);
  EXPECT_THAT(leftover_request_files(), IsEmpty());

  // Without this the new daemon would follow the same failing script.
  script({});
  EXPECT_EQ(answer_text(translate(sentence("again"))), "[fake deu_Latn] again");
  // The breakdown adds no failed state of its own. That state belongs to a start that did not
  // work, after which no new daemon would be tried.
  EXPECT_THAT(states(), ElementsAre("starting", "ready", "starting", "ready"));
  // Two daemons but still one one-shot run, so the second sentence was answered by the new daemon.
  EXPECT_EQ(engine_pids("serve").size(), 2U);
  EXPECT_EQ(engine_pids("oneshot").size(), 1U);
}

// An OK reply is not enough: the output file must exist, be valid UTF-8 and hold something after
// trimming. A reply starting with ERR leads to a one-shot run too, unless its text speaks of a
// time-out, which DaemonTimeoutTest covers.
INSTANTIATE_TEST_SUITE_P(
    Replies, DaemonFailureTest,
    ::testing::Values(FallbackCase{"OkWithEmptyFile", {"request empty"}},
                      FallbackCase{"OkWithBlankFile", {"request text \\n \\t "}},
                      FallbackCase{"OkWithoutFile", {"request no-file"}},
                      FallbackCase{"OkWithNonUtf8File", {"request text \\xff\\xfe"}},
                      FallbackCase{"ErrReply", {"request reply ERR out of memory"}},
                      FallbackCase{"EmptyReply", {"request reply "}},
                      FallbackCase{"DaemonExitsOnTheRequest", {"request exit 1"}},
                      // The daemon stays silent on the request: were it to answer, it could be
                      // stopped between writing its reply and renaming it into place.
                      FallbackCase{"StrayLineAfterReadyIsTheReply",
                                   {"start ready", "start print loading done", "request silent"}}),
    [](const auto& info) { return info.param.label; });

// The time-out is Json so that a case can pass null, which leaves the default in force.
struct TimeoutCase {
  std::string label;
  std::vector<std::string> script;
  Json timeout_ms;
  std::string message;
};

class DaemonTimeoutTest : public EngineTest, public ::testing::WithParamInterface<TimeoutCase> {};

// Unlike the failures above, a time-out gets no one-shot run, which would begin a second wait for
// the same sentence. The daemon is stopped all the same, since a late reply could be taken for the
// answer to the next request.
TEST_P(DaemonTimeoutTest, FailsWithoutOneShotAndStopsTheDaemon) {
  install_all();
  script(GetParam().script);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(answer_text(translate(sentence("Hello", {{"timeoutMs", GetParam().timeout_ms}}))),
            "failure: " + GetParam().message);
  // The silent and the slow engine would hold the call for a minute or for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
  // The count is asserted, not merely expected, because the next line indexes the list.
  ASSERT_EQ(engine_pids("serve").size(), 1U);
  EXPECT_FALSE(process_exists(engine_pids("serve")[0]));
  EXPECT_THAT(leftover_request_files(), IsEmpty());

  script({});
  EXPECT_EQ(answer_text(translate(sentence("later"))), "[fake deu_Latn] later");
  EXPECT_EQ(engine_pids("serve").size(), 2U);
}

// Zero is a real limit and not a request for the default: the engine would answer after 60 s, yet
// the call fails at once. In the last case the daemon does reply, and its own words end up in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Waits, DaemonTimeoutTest,
    ::testing::Values(TimeoutCase{"NoReply", {"request silent"}, 150U, "translation timed out"},
                      TimeoutCase{"ZeroWaitsForNothing", {"request delay 60000 ok"}, 0U, "translation timed out"},
                      TimeoutCase{"ReplySaysTimedOut", {"request reply ERR decoder timed out"}, nullptr,
                                  "translate engine failed: ERR decoder timed out"}),
    [](const auto& info) { return info.param.label; });

// If neither the GPU nor the CPU attempt gets a daemon ready, the mode stays failed for good and
// each sentence gets its own engine run. A line other than the expected ready message is enough to
// give up on a start, even though the process keeps running.
TEST_F(EngineTest, FailedStartIsFinalAndEveryRequestRunsOnce) {
  install_all();
  script({"start print usage: parlowen-engine <model>", "start hang"});
  EXPECT_EQ(answer_text(translate(sentence("one"))), "[fake deu_Latn] one");
  EXPECT_THAT(states(), ElementsAre("starting", "failed"));
  // Two attempts, one message: it is written when the GPU attempt fails and the CPU attempt is
  // about to follow.
  EXPECT_THAT(diagnostics(), ElementsAre("[engine] GPU daemon did not start (old binary without --serve) "
                                         "\u2014 retrying on CPU"));
  script({});  // a working engine now would not be tried again
  EXPECT_EQ(answer_text(translate(sentence("two"))), "[fake deu_Latn] two");
  EXPECT_THAT(states(), ElementsAre("starting", "failed"));
  EXPECT_EQ(engine_pids("serve").size(), 2U);  // the GPU and the CPU attempt
  EXPECT_EQ(engine_pids("oneshot").size(), 2U);

  // A one-shot run receives five arguments in this order: model, input file, target, source,
  // output file. The order differs from the daemon's request line only in the model at the front.
  const auto argv = log("argv").back().fields;
  ASSERT_EQ(argv.size(), 5U);
  EXPECT_EQ(argv[0], (engine_folder() / std::string(MODEL_FILE)).string());
  EXPECT_EQ(argv[2], "deu_Latn");
  EXPECT_EQ(argv[3], "eng_Latn");
  EXPECT_EQ(fs::path(argv[1]).parent_path(), *request_dir());
  EXPECT_EQ(fs::path(argv[4]).parent_path(), *request_dir());
  EXPECT_THAT(log("fds").back().fields, IsEmpty());
}

// The folder passes the lookup, since an override merely has to exist, and fails when it is
// executed. Both the daemon and the one-shot run hit the same system error; the diagnostic says
// daemon, while the answer says engine.
TEST_F(EngineTest, EngineThatCannotBeStartedNamesTheSystemError) {
  install_all();
  const fs::path folder = profile() / "not-a-program";
  fs::create_directories(folder);
  ::setenv("PARLOWEN_ENGINE_CLI", folder.c_str(), 1);
  EXPECT_EQ(answer_text(translate(sentence("x"))),
            "failure: failed to spawn translate engine: Permission denied (os error 13)");
  EXPECT_THAT(diagnostics(), ElementsAre("[engine] GPU daemon did not start (failed to spawn translate daemon: "
                                         "Permission denied (os error 13)) \u2014 retrying on CPU"));
  EXPECT_THAT(states(), ElementsAre("starting", "failed"));
}

// The script holds only the one-shot part; the test puts the failing start in front of it.
struct OneShotCase {
  std::string label;
  std::vector<std::string> script;  // after a start that always fails
  std::string answer;
};

class OneShotTest : public EngineTest, public ::testing::WithParamInterface<OneShotCase> {};

TEST_P(OneShotTest, AnswerFromTheOutFileOrTheOutput) {
  install_all();
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);
  // The engine exits before it is ready, so no daemon is available and the sentence must go to a
  // one-shot run.
  std::vector<std::string> lines{"start exit 0"};
  lines.insert(lines.end(), GetParam().script.begin(), GetParam().script.end());
  script(lines);
  EXPECT_EQ(answer_text(translate(sentence("Hello", {{"timeoutMs", 5000U}}))), GetParam().answer);
  EXPECT_EQ(engine_pids("oneshot").size(), 1U);
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// A failed run is explained by the first line of its trimmed output, or by its exit code if the
// output is empty or not valid UTF-8. A signal is reported as 128 plus its number: 9 gives 137 and
// 15 gives 143. An exit code of 0 is not enough for success, as the output file must also hold
// text after trimming.
INSTANTIATE_TEST_SUITE_P(
    Runs, OneShotTest,
    ::testing::Values(
        OneShotCase{"Translated", {}, "[fake deu_Latn] Hello"},
        OneShotCase{"TrimmedFile", {"oneshot text \\n hola \\r\\n"}, "hola"},
        OneShotCase{"FirstLineOfTrimmedOutput",
                    {"oneshot stdout \\n  model not found\\r\\nmore text\\n", "oneshot exit 3"},
                    "failure: translate engine failed: model not found"},
        OneShotCase{"NoOutput", {"oneshot exit 1"}, "failure: translate engine failed: exit 1"},
        OneShotCase{"NonUtf8OutputCountsAsNone", {"oneshot stdout \\xff oops", "oneshot exit 2"},
                    "failure: translate engine failed: exit 2"},
        OneShotCase{"KilledBySignal", {"oneshot signal 9"}, "failure: translate engine failed: exit 137"},
        OneShotCase{"TerminatedBySignal", {"oneshot signal 15"}, "failure: translate engine failed: exit 143"},
        OneShotCase{"SuccessWithoutFile", {"oneshot no-file"}, "failure: translate engine produced no output"},
        OneShotCase{"SuccessWithBlankFile", {"oneshot text \\t \\n"}, "failure: translate engine produced no output"}),
    [](const auto& info) { return info.param.label; });

// The limit of 400 ms is far below the engine's sleep of 60 s. The bound of 30 s leaves room for a
// slow machine and still proves that the sleep was cut short.
TEST_F(EngineTest, OneShotOutlivingTheTimeoutIsEnded) {
  install_all();
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);
  script({"start exit 0", "oneshot sleep 60000"});
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(answer_text(translate(sentence("slow", {{"timeoutMs", 400U}}))), "failure: translation timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  ASSERT_EQ(engine_pids("oneshot").size(), 1U);
  // The process must be gone when the call returns, so no polling is used here.
  EXPECT_FALSE(process_exists(engine_pids("oneshot")[0]));
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// A child of the engine would keep the output pipe open long after the engine has ended with
// its translation, and outlive the host: it goes with the engine, and the answer comes at once.
TEST_F(EngineTest, OneShotEndsWhatTheEngineLeftRunning) {
  install_all();
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);
  // The child holds the pipe for ten minutes against a time-out of 30 s. Reading the output to its
  // end would therefore run into the time-out, although the translation is already in its file.
  script({"start exit 0", "oneshot hold-stdout 600000"});
  EXPECT_EQ(answer_text(translate(sentence("held", {{"timeoutMs", 30000U}}))), "[fake deu_Latn] held");
  const auto holders = log("holder");
  ASSERT_EQ(holders.size(), 1U);
  const pid_t holder = static_cast<pid_t>(std::stol(holders[0].fields.at(0)));
  // Killed, it is ending or waits as a zombie for whoever adopted it to reap it.
  const auto running = [holder] {
    // The third field of this file is the process state. If the process no longer exists, the file
    // cannot be opened, the reads fail and the result is false.
    std::ifstream stat("/proc/" + std::to_string(holder) + "/stat");
    std::string pid, name, state;
    return static_cast<bool>(stat >> pid >> name >> state) && state != "Z" && state != "X";
  };
  const bool left_running = !eventually([&] { return !running(); }, 30s);
  // Ends the child before the failure is reported, so that a failing test does not leave it behind
  // for the rest of its ten minutes.
  if (left_running) ::kill(holder, SIGKILL);
  EXPECT_FALSE(left_running) << "the engine's child outlived it";
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// Ending the application cuts the request short wherever it waits; the engine is gone at once.
struct CloseCase {
  std::string label;
  std::vector<std::string> script;
  std::string busy;   // the engine at work on the sentence: "serve" or "oneshot"
  std::string until;  // and the log entry it has reached
};

class CloseTest : public EngineTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, RequestInFlightAnswersAtOnceAndNothingOutlivesIt) {
  install_all();
  ::setenv("PARLOWEN_GPU_LAYERS", "0", 1);
  // With the short test durations a time-out could end the wait first, and the test would pass or
  // fail for the wrong reason.
  reset_core(EngineTimings{});  // the real waits: a minute for READY, the default time-out
  script(GetParam().script);
  auto answer = std::async(std::launch::async, [this] { return translate(sentence("late")); });
  // The pid alone shows just that the process started; the second condition waits until it has
  // reached the point the case is about.
  ASSERT_TRUE(eventually([&] { return !engine_pids(GetParam().busy).empty() && !log(GetParam().until).empty(); }, 30s));
  shut_down_engine(core());
  // A bounded wait, so that a shutdown which fails to wake the request shows up as a failure and
  // does not block in get().
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(answer_text(answer.get()), "failure: the application is quitting");
  // Covers each process logged as started, so an engine launched as a fallback during the shutdown
  // would be noticed too.
  for (const auto& started : log("start")) EXPECT_FALSE(process_exists(started.pid)) << started.pid;
  EXPECT_EQ(status().at("daemonLive"), false);
  // No engine starts afterwards: the next request is refused before it spawns anything.
  const auto starts = log("start").size();
  EXPECT_EQ(answer_text(translate(sentence("after"))), "failure: the application is quitting");
  EXPECT_EQ(log("start").size(), starts);
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

// One case for each place where a request can wait: for the daemon's reply, for its ready message
// and for a one-shot run. An stdin entry in the log shows that the request line has arrived, which
// the other two cases never get to.
INSTANTIATE_TEST_SUITE_P(
    Waits, CloseTest,
    ::testing::Values(CloseCase{"ReplyPending", {"request silent"}, "serve", "stdin"},
                      CloseCase{"ReadyPending", {"start hang"}, "serve", "fds"},
                      CloseCase{"OneShotRunning", {"start exit 0", "oneshot sleep 60000"}, "oneshot", "fds"}),
    [](const auto& info) { return info.param.label; });

// With the engine copied, the files are watched, so a request to a live daemon tests neither the
// files nor the daemon first: the killed daemon is found at the write and replaced.
class DaemonKilledTest : public EngineTest, public ::testing::WithParamInterface<EngineProgram> {};

// A daemon found dead before it took the sentence is replaced and the sentence is sent again, with
// no one-shot run. This differs from a daemon that exits on the request itself, where the one-shot
// run takes over.
TEST_P(DaemonKilledTest, FromOutsideIsReplaced) {
  install_all(true, GetParam());
  EXPECT_EQ(answer_text(translate(sentence("one"))), "[fake deu_Latn] one");
  ::kill(static_cast<pid_t>(engine_pids("serve")[0]), SIGKILL);
  // Waits until the death is visible; a request sent earlier could still reach the dying process.
  ASSERT_TRUE(eventually([&] { return status().at("daemonLive") == false; }));
  EXPECT_EQ(answer_text(translate(sentence("two"))), "[fake deu_Latn] two");
  EXPECT_THAT(states(), ElementsAre("starting", "ready", "starting", "ready"));
  EXPECT_EQ(engine_pids("serve").size(), 2U);
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Installs, DaemonKilledTest, ::testing::Values(EngineProgram::linked, EngineProgram::copied),
                         [](const auto& info) { return info.param == EngineProgram::linked ? "Linked" : "Copied"; });

// The request folder can go while the host runs: the session's runtime folder cleaned at logout,
// a temporary-files cleaner, a user's rm.
struct FolderGoneCase {
  std::string label;
  bool one_shot;
  bool embedding;
  bool taken_by_another = false;  // a folder of someone else's under the old name
};

class RequestFolderGoneTest : public EngineTest, public ::testing::WithParamInterface<FolderGoneCase> {};

TEST_P(RequestFolderGoneTest, NextRequestMakesItAgain) {
  install_all();
  // Puts the core where a failed start would leave it, so both requests use one-shot runs without
  // a start being scripted.
  if (GetParam().one_shot) core().lock().state().daemon_mode = DaemonMode::Failed;
  // Gives translation and embedding the same text form. For an embedding only the number of
  // vectors is compared, so one text must give "vectors 1".
  const auto request = [&](const std::string& text) -> std::string {
    if (!GetParam().embedding) return answer_text(translate(sentence(text)));
    auto answer = embed({{"texts", {text}}});
    return answer ? "vectors " + std::to_string(answer->size()) : "failure: " + answer.error();
  };
  const std::string expected_one = GetParam().embedding ? "vectors 1" : "[fake deu_Latn] one";
  const std::string expected_two = GetParam().embedding ? "vectors 1" : "[fake deu_Latn] two";
  EXPECT_EQ(request("one"), expected_one);
  const fs::path first = request_dir().value();
  fs::remove_all(first);
  if (GetParam().taken_by_another) {
    fs::create_directory(first);
    // The folder still belongs to the test's user; it is the open mode that makes it unacceptable
    // under the old name.
    fs::permissions(first, fs::perms::all, fs::perm_options::replace);
  }

  EXPECT_EQ(request("two"), expected_two);
  if (GetParam().taken_by_another) {
    // A folder that cannot be accepted is neither used nor tightened: a new one with another name
    // takes its place, and the test removes the old one itself.
    EXPECT_NE(request_dir().value(), first);
    fs::remove_all(first);
  }
  const auto again = request_dir();
  ASSERT_TRUE(again) << again.error();
  struct stat info {};
  // lstat does not follow links, so a symbolic link in place of the folder would fail the next
  // check.
  ASSERT_EQ(::lstat(again->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The new folder has to be as closed as the first, because the texts being translated are
  // written there.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(info.st_uid, ::getuid());
  if (!GetParam().one_shot) {
    // Served by the daemon that answered the first request, from files in the new folder.
    EXPECT_EQ(engine_pids("serve").size(), 1U);
    EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
    const auto lines = request_lines();
    ASSERT_EQ(lines.size(), 2U);
    // The first field of a request line, up to the tab, is the input file. Its parent proves that
    // the running daemon was given paths in the new folder and not the removed one.
    EXPECT_EQ(fs::path(lines.back().substr(0, lines.back().find('\t'))).parent_path(), *again);
  }
  EXPECT_THAT(leftover_request_files(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestFolderGoneTest,
                         ::testing::Values(FolderGoneCase{"Daemon", false, false},
                                           FolderGoneCase{"OneShot", true, false},
                                           FolderGoneCase{"Embed", false, true},
                                           FolderGoneCase{"TakenByAnother", false, false, true}),
                         [](const auto& info) { return info.param.label; });

struct CodeCase {
  std::string key;
  std::string code;
};

class LanguageCodeTest : public EngineTest, public ::testing::WithParamInterface<CodeCase> {};

// A request is one line split at tabs, so a separator inside a code could add fields or a second
// request. The code is therefore refused as an argument, before a daemon is started.
TEST_P(LanguageCodeTest, SeparatorsAreRefusedBeforeTheEngineHearsAnything) {
  install_all();
  const fs::path victim = profile() / "victim.txt";
  Json args = sentence("text");
  // A code that smuggles a whole second request line naming other files.
  args[GetParam().key] = GetParam().code + victim.string() + "\tdeu_Latn\teng_Latn\t" + victim.string();
  EXPECT_EQ(answer_text(translate(args)),
            "failure: invalid language code in `" + GetParam().key +
                "`: it must not contain a tab, a line break or a NUL character");
  // An empty log and no announced state together show that the refusal came before the start, not
  // from the engine.
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_THAT(sink.events(), IsEmpty());
  EXPECT_FALSE(fs::exists(victim));
}

// The length of 9 is given explicitly: eng_Latn has 8 characters and the NUL is the ninth. Built
// from the bare literal, the string would end before the NUL and carry no forbidden character.
INSTANTIATE_TEST_SUITE_P(Codes, LanguageCodeTest,
                         ::testing::Values(CodeCase{"target", "deu_Latn\n"}, CodeCase{"target", "deu\tLatn"},
                                           CodeCase{"source", "eng_Latn\r\n"},
                                           CodeCase{"source", std::string("eng_Latn\0", 9)}));

// The program is checked before the model, so with nothing installed the message names the engine.
// A model one byte short counts as not installed, the same as a missing one.
TEST_F(EngineTest, MissingInstallationFailsBeforeAnythingStarts) {
  EXPECT_EQ(answer_text(translate(sentence("x"))), "failure: the translation engine is not installed");
  install_engine(engine_folder());
  make_file(engine_folder() / std::string(MODEL_FILE), MODEL_BYTES - 1);
  EXPECT_EQ(answer_text(translate(sentence("x"))), "failure: the translation model is not installed");
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_THAT(sink.events(), IsEmpty());
}

// A model removed under a running daemon is a missing install, not something the daemon's
// memory may hide: the page then shows its install hint.
TEST_F(EngineTest, EveryRequestChecksTheInstallationFirst) {
  install_all();
  EXPECT_EQ(answer_text(translate(sentence("one"))), "[fake deu_Latn] one");
  // The daemon has already loaded its model and could still answer, so the refusal below can only
  // come from looking at the files again.
  fs::remove(engine_folder() / std::string(MODEL_FILE));
  EXPECT_EQ(answer_text(translate(sentence("two"))), "failure: the translation model is not installed");
  EXPECT_EQ(engine_pids("serve").size(), 1U);
  // A missing model is no daemon failure: no one-shot run is tried, and the running daemon is not
  // replaced.
  EXPECT_THAT(engine_pids("oneshot"), IsEmpty());
}

// A missing key and a value of the wrong type are reported with the key and the command name. Even
// with everything installed the log stays empty, so the arguments are read before an engine is
// started.
TEST_F(EngineTest, ArgumentErrorsComeFromTheReaders) {
  install_all();
  EXPECT_EQ(answer_text(translate({{"text", "x"}})),
            "failure: invalid args `target` for command `engine_translate`: command engine_translate missing "
            "required key target");
  EXPECT_EQ(answer_text(translate(sentence("x", {{"timeoutMs", "soon"}}))),
            "failure: invalid args `timeoutMs` for command `engine_translate`: invalid type: string \"soon\", "
            "expected u64");
  EXPECT_THAT(log(), IsEmpty());
}

}  // namespace
}  // namespace parlowen::engine::testing
