/*
 * Runs a fake engine as a real child process to check how the host starts it, reads its first
 * lines, retries on the CPU and ends it. A test installs the files, gives the fake engine a
 * script, calls start_daemon and compares the result with the engine's own log and the
 * diagnostics. Installing comes first, because the results of find_engine_cli and find_model are
 * dereferenced unchecked. The PipeLines tests need no child: they write to a pipe in this process
 * and read with deadlines that have passed or lie far ahead, so they do not depend on timing.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/constants.hpp"
#include "engine/daemon.hpp"
#include "base/pipe_lines.hpp"
#include "engine/locate.hpp"
#include "base/unique_fd.hpp"
#include "engine_fixture.hpp"

extern char** environ;

namespace parlowen::engine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One scripted start and its outcome. Each attempt plays the script from the beginning, so a
// script that fails on the GPU fails on the CPU in the same way.
struct StartCase {
  std::string label;
  std::vector<std::string> script;
  std::string failure;  // empty: the start succeeds
  int attempts;         // engine processes started in serve mode
};

class DaemonStartTest : public EngineTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DaemonStartTest, ReadyLineDecides) {
  install_all();
  // Only the silent engine waits for the deadline, so only it gets a short one; every other
  // case must end long before its generous deadline, whatever the machine's load.
  const bool waits_out_the_deadline = GetParam().failure.find("within") != std::string::npos;
  EngineTimings timings = short_timings();
  // The silent engine is waited for twice, once per attempt, so its case takes at least 800 ms.
  timings.ready_timeout = waits_out_the_deadline ? 400ms : 30s;
  reset_core(timings);
  script(GetParam().script);

  const auto began = std::chrono::steady_clock::now();
  auto started = start_daemon(core(), *find_engine_cli(), *find_model());
  const auto took = std::chrono::steady_clock::now() - began;

  const auto pids = engine_pids("serve");
  // A start that succeeds needs one process. A failed one is followed by a second try on the CPU,
  // so it needs two.
  ASSERT_EQ(static_cast<int>(pids.size()), GetParam().attempts);
  if (GetParam().failure.empty()) {
    ASSERT_TRUE(started) << started.error();
    // The second value is the number of layers asked for; success at the first attempt keeps the
    // default.
    EXPECT_EQ(started->second, DEFAULT_GPU_LAYERS);
    EXPECT_TRUE(started->first.live());
    EXPECT_TRUE(diagnostics().empty());
    EXPECT_LT(took, timings.ready_timeout);
    return;
  }
  ASSERT_FALSE(started);
  // Both attempts fail with the same text, so one expected string serves for the answer here and
  // for the diagnostics below.
  EXPECT_EQ(started.error(), GetParam().failure);
  // The GPU attempt's message goes to the diagnostics only; the CPU attempt's is the answer.
  EXPECT_EQ(diagnostics(), std::vector<std::string>{"[engine] GPU daemon did not start (" + GetParam().failure +
                                                    ") \u2014 retrying on CPU"});
  for (long pid : pids) EXPECT_FALSE(process_exists(pid)) << "attempt " << pid << " was not ended";
  if (waits_out_the_deadline) {
    EXPECT_GE(took, GetParam().attempts * timings.ready_timeout) << "an attempt gave up before its deadline";
  } else {
    EXPECT_LT(took, timings.ready_timeout) << "a failed start waited for the deadline";
  }
}

// READY counts anywhere in a line, even behind "ERR ". Without it, "usage:" in lower case or "ERR"
// with a space ends the attempt, while "Usage:" and "ERROR-ish" pass as log lines. Bytes that are
// not UTF-8 close the reader, so the ready line after them is not seen and the attempt counts as
// an exit.
INSTANTIATE_TEST_SUITE_P(
    Starts, DaemonStartTest,
    ::testing::Values(
        StartCase{"LogLineThenReady", {"start print loading model", "start ready"}, "", 1},
        StartCase{"ReadyAnywhereInTheLine", {"start print ERR warming up, READY soon"}, "", 1},
        StartCase{"ErrWithoutSpaceIsALogLine", {"start print ERROR-ish noise", "start ready"}, "", 1},
        StartCase{"UsageIsCaseSensitive", {"start print Usage: later", "start ready"}, "", 1},
        StartCase{"UsageLine", {"start print usage: engine <model>", "start hang"}, "old binary without --serve", 2},
        StartCase{"ErrLine", {"start print ERR unknown flag --serve", "start hang"}, "old binary without --serve", 2},
        StartCase{"ExitsAtOnce", {"start exit 0"}, "daemon exited before READY", 2},
        StartCase{"NotUtf8BeforeReady", {"start print \\xff\\xfe", "start ready", "start hang"},
                  "daemon exited before READY", 2},
        StartCase{"Silent", {"start hang"}, "daemon did not print READY within 0.4s", 2}),
    [](const auto& info) { return info.param.label; });

struct CommandLineCase {
  std::string label;
  // Without a value, PARLOWEN_GPU_LAYERS is not set by the test and the default applies.
  std::optional<std::string> gpu_layers;
  bool judge;
  std::vector<std::string> tail;  // arguments after "--serve <model>"
};

class DaemonCommandLineTest : public EngineTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(DaemonCommandLineTest, ArgumentsAndThreads) {
  install_all(GetParam().judge);
  if (GetParam().gpu_layers) ::setenv("PARLOWEN_GPU_LAYERS", GetParam().gpu_layers->c_str(), 1);
  ::setenv("PW1_THREADS", "999", 1);  // the host's own value is replaced, not passed on
  auto started = start_daemon(core(), *find_engine_cli(), *find_model());
  ::unsetenv("PW1_THREADS");
  ASSERT_TRUE(started) << started.error();

  std::vector<std::string> expected{"--serve", (engine_folder() / std::string(MODEL_FILE)).string()};
  for (const auto& arg : GetParam().tail) {
    // The table is built before the fixture has its engine folder, so "<judge>" marks the place
    // where the real path goes.
    expected.push_back(arg == "<judge>" ? (engine_folder() / std::string(JUDGE_FILE)).string() : arg);
  }
  const auto argv = log("argv");
  // Exactly one entry also shows that the first attempt succeeded.
  ASSERT_EQ(argv.size(), 1U);
  EXPECT_EQ(argv[0].fields, expected);
  const auto threads = log("threads");
  ASSERT_EQ(threads.size(), 1U);
  EXPECT_EQ(threads[0].fields, std::vector<std::string>{std::to_string(
                                   engine_thread_count(std::thread::hardware_concurrency()))});
}

// A count of 0 leaves the option out altogether and does not pass "--gpu-layers 0".
INSTANTIATE_TEST_SUITE_P(
    Lines, DaemonCommandLineTest,
    ::testing::Values(CommandLineCase{"DefaultLayersWithJudge", std::nullopt, true,
                                      {"--gpu-layers", "99", "--judge", "<judge>"}},
                      CommandLineCase{"CpuOnlyWithoutJudge", "0", false, {}},
                      CommandLineCase{"TwelveLayers", "12", false, {"--gpu-layers", "12"}}),
    [](const auto& info) { return info.param.label; });

// Without a graphics card no layer can go to one: the start asks none and the status says so,
// so nothing claims the card does the work; a count the environment names is still asked.
TEST_F(EngineTest, WithoutAGraphicsCardAsksForLayersOnlyWhenTold) {
  install_all(false);
  without_graphics_card();
  const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> cases{
      {std::nullopt, {}},
      {"12", {"--gpu-layers", "12"}},
  };
  // The case without a value has to go first, since the variable set for the second case is not
  // cleared inside the loop.
  for (const auto& [layers, tail] : cases) {
    if (layers) ::setenv("PARLOWEN_GPU_LAYERS", layers->c_str(), 1);
    auto started = start_daemon(core(), *find_engine_cli(), *find_model());
    ASSERT_TRUE(started) << started.error();
    // The 2 stands for --serve and the model. For the empty tail this is the check that matters,
    // because the comparison below then has nothing to compare.
    EXPECT_EQ(log("argv").back().fields.size(), 2 + tail.size()) << layers.value_or("unset");
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), log("argv").back().fields.end() - static_cast<long>(tail.size())));
    EXPECT_EQ(started->second, layers ? 12u : 0u);
    EXPECT_EQ(status().at("gpuLayersRequested"), layers ? 12 : 0);
  }
  EXPECT_TRUE(diagnostics().empty()) << "a start was tried on a graphics card that is not there";
}

TEST(PipeLines, CutsLinesAndStopsAtInvalidUtf8) {
  struct Case {
    std::string stream;
    std::vector<std::string> lines;
  };
  // Longer than LINE_BUFFER_BYTES several times over, and it must still arrive as one line.
  const std::string long_line(3 * LINE_BUFFER_BYTES + 5, 'x');
  // A CR is dropped only right before the line feed; one inside a line stays. Text after the last
  // line feed still counts as a line at the end of the stream. Invalid UTF-8 drops its own line
  // and everything after it, and the reader then reports the stream as closed.
  const std::vector<Case> cases = {
      {"a\r\nb\n\n\xc3\xa9t\xc3\xa9\nlast", {"a", "b", "", "\xc3\xa9t\xc3\xa9", "last"}},
      {"cr inside\rline\n\r\n", {"cr inside\rline", ""}},
      {long_line + "\nnext\n", {long_line, "next"}},
      {"ok\n\xff\nafter\n", {"ok"}},
      {"ok\nlast \xff", {"ok"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto pipe = make_pipe();
    ASSERT_TRUE(pipe);
    PipeLines lines(std::move(pipe->read));
    ASSERT_TRUE(write_all(pipe->write.get(), c.stream));
    // The reader sees the end of the stream only once the write end is closed; otherwise the loop
    // would finish with TimedOut and not Closed.
    pipe->write.reset();
    std::vector<std::string> received_lines;
    for (;;) {
      // A deadline of now takes what is already in the pipe and waits for nothing more.
      auto received = lines.receive_until(PipeLines::Clock::now());
      if (received.status != PipeLines::Status::Line) {
        EXPECT_EQ(received.status, PipeLines::Status::Closed);
        break;
      }
      received_lines.push_back(received.line);
    }
    EXPECT_EQ(received_lines, c.lines) << c.stream.substr(0, 40);
  }
}

// A reply can reach the pipe in pieces, each wait ending before the line does.
TEST(PipeLines, LineInPiecesIsGivenWholeOnceItEnds) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe);
  PipeLines lines(std::move(pipe->read));
  const auto now = [] { return PipeLines::Clock::now(); };
  ASSERT_TRUE(write_all(pipe->write.get(), "O"));
  // The "O" has no line end yet, so the wait runs out. The piece is kept and becomes the start of
  // "OK".
  EXPECT_EQ(lines.receive_until(now()).status, PipeLines::Status::TimedOut);
  // This one write completes the first line, brings the whole second and begins the third, so the
  // later calls depend on what is held back between them.
  ASSERT_TRUE(write_all(pipe->write.get(), "K\r\nsecond\nthi"));
  auto first = lines.receive_until(now());
  EXPECT_EQ(first.status, PipeLines::Status::Line);
  EXPECT_EQ(first.line, "OK");
  // Already read: given even with a deadline long past.
  auto second = lines.receive_until(now() - std::chrono::hours(1));
  EXPECT_EQ(second.line, "second");
  EXPECT_EQ(lines.receive_until(now()).status, PipeLines::Status::TimedOut);
  ASSERT_TRUE(write_all(pipe->write.get(), "rd"));
  pipe->write.reset();
  // The writer is gone, so "thi" and "rd" are given as a last line without a line feed, and Closed
  // comes only with the next call. The largest time point is accepted as a deadline.
  auto third = lines.receive_until(PipeLines::Clock::time_point::max());
  EXPECT_EQ(third.status, PipeLines::Status::Line);
  EXPECT_EQ(third.line, "third");
  EXPECT_EQ(lines.receive_until(PipeLines::Clock::time_point::max()).status, PipeLines::Status::Closed);
}

// A descriptor polled with the wait is only noted: it never ends the wait, and a line read
// before is given without polling it, which the caller is told.
TEST(PipeLines, NoticeIsNotedWithoutEndingTheWait) {
  struct Case {
    std::string label;
    std::string stream;  // written before the wait
    bool notice_readable;
    bool line_read_before;
    PipeLines::Status status;
    bool polled;
    bool ready;
  };
  // In the last case "reply" was read together with "first", so the notice is not polled and ready
  // stays false although its pipe has data. A caller must not take that as a quiet notice.
  const std::vector<Case> cases = {
      {"line, quiet notice", "reply\n", false, false, PipeLines::Status::Line, true, false},
      {"line, readable notice", "reply\n", true, false, PipeLines::Status::Line, true, true},
      {"readable notice alone", "", true, false, PipeLines::Status::TimedOut, true, true},
      {"line read before", "first\nreply\n", true, true, PipeLines::Status::Line, false, false},
  };
  for (const auto& c : cases) {
    auto pipe = make_pipe();
    auto notice_pipe = make_pipe();
    ASSERT_TRUE(pipe && notice_pipe);
    PipeLines lines(std::move(pipe->read));
    ASSERT_TRUE(write_all(pipe->write.get(), c.stream));
    if (c.line_read_before) {
      // Takes both lines from the pipe and returns only the first.
      ASSERT_EQ(lines.receive_until(PipeLines::Clock::now()).line, "first");
    }
    if (c.notice_readable) {
      ASSERT_TRUE(write_all(notice_pipe->write.get(), "x"));
    }
    PipeLines::Notice notice{notice_pipe->read.get()};
    auto received = lines.receive_until(PipeLines::Clock::now(), &notice);
    EXPECT_EQ(received.status, c.status) << c.label;
    if (c.status == PipeLines::Status::Line) {
      EXPECT_EQ(received.line, "reply") << c.label;
    }
    EXPECT_EQ(notice.polled, c.polled) << c.label;
    EXPECT_EQ(notice.ready, c.ready) << c.label;
  }
}

TEST_F(EngineTest, ExitStatusIsKeptAfterReaping) {
  install_all();
  // 137 is 128 plus 9, the number of SIGKILL: a death by signal is reported in the way a shell
  // does it.
  const std::vector<std::pair<std::string, int>> cases = {{"start exit 3", 3}, {"start print READY", 137}};
  for (const auto& [line, code] : cases) {
    script({line, "start hang"});
    auto command = engine_command(*find_engine_cli());
    command.args = {"--serve", "model"};
    auto spawned = spawn_process(command, Stdio::Pipe, Stdio::Null);
    ASSERT_TRUE(spawned);
    // The script hangs after its line, so this signal is what ends the process.
    if (code == 137) ::kill(spawned->process.pid(), SIGKILL);
    ASSERT_TRUE(eventually([&] {
      auto ended = spawned->process.try_wait();
      // Two layers: the outer one fails when the test itself fails, and the inner one is empty
      // while the process still runs.
      return ended && ended->has_value();
    }));
    // A second test must not ask the system again: the pid is reaped and may be reused.
    for (int again = 0; again < 2; ++again) {
      auto ended = spawned->process.try_wait();
      ASSERT_TRUE(ended) << "test failed with errno " << ended.error();
      EXPECT_EQ(**ended, code) << line;
    }
  }
}

// Listing the folder takes a descriptor of its own, so the set also names one that is closed again
// on return.
std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) fds.insert(std::stoi(entry.path().filename()));
  return fds;
}

TEST_F(EngineTest, DaemonDescriptorsStayOutOfOtherChildren) {
  install_all();
  // Taken before the start, so that the difference later shows what the start opened.
  const auto before = open_descriptors();
  auto started = start_daemon(core(), *find_engine_cli(), *find_model());
  ASSERT_TRUE(started) << started.error();

  // Every descriptor the start opened here (the daemon's input, the reader's output end, the
  // process descriptor) is close-on-exec.
  std::set<std::string> daemon_pipes;
  for (int fd : open_descriptors()) {
    if (before.count(fd)) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the directory listing's own descriptor
    EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd << " is inherited by children";
    // The link target names the pipe itself, while a number means something only within one
    // process. That makes it comparable with what another child logs.
    daemon_pipes.insert(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string());
  }
  ASSERT_EQ(daemon_pipes.size(), 3U);

  // A child started elsewhere in the host with a plain spawn, without closing anything, gets none of them.
  script({});
  const std::string program = FAKE_ENGINE_PATH;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  bool logged = false;
  // The daemon writes to the same log, so entries are matched by process id.
  for (const auto& entry : log("fds")) {
    if (entry.pid != pid) continue;
    logged = true;
    for (const auto& fd : entry.fields) {
      // Cuts at the first colon only, since a target has colons too: "5:pipe:[77]" gives
      // "pipe:[77]".
      const std::string target = fd.substr(fd.find(':') + 1);
      EXPECT_EQ(daemon_pipes.count(target), 0U) << "inherited " << fd;
    }
  }
  // Without this, a child that logged nothing would pass the loop above unchecked.
  EXPECT_TRUE(logged);
}

TEST(WriteToPipe, DeadReaderGivesEpipeWhateverTheSigpipeDisposition) {
  // In this style the statement runs in a freshly started copy of the test program, so its change
  // to SIGPIPE stays out of the other tests. With the default disposition an unguarded write would
  // end that copy by signal, and the expected exit code 0 would not come.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        auto pipe = make_pipe();
        pipe->read.reset();
        auto written = write_to_pipe(pipe->write.get(), "line\n");
        std::exit(!written && written.error() == EPIPE ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineTest, StopDaemonEndsTheProcessAndKeepsTheMode) {
  install_all();
  auto started = start_daemon(core(), *find_engine_cli(), *find_model());
  ASSERT_TRUE(started);
  auto guard = core().lock();
  EngineState& state = guard.state();
  // start_daemon only returns the daemon, so the test fills in the state that stop_daemon works on
  // while it holds the lock.
  state.daemon.emplace(std::move(started->first));
  state.gpu_layers = 99;
  state.last_gpu_layers = 99;
  state.daemon_mode = DaemonMode::Working;
  // Copied now, because stopping empties state.daemon and the process could no longer be named.
  const long pid = state.daemon->child.pid();

  stop_daemon(state);
  EXPECT_FALSE(state.daemon);
  EXPECT_FALSE(process_exists(pid));
  // The layers of the running daemon go back to 0, while the last count and the mode outlive it.
  EXPECT_EQ(state.gpu_layers, 0U);
  EXPECT_EQ(state.last_gpu_layers, 99U);
  EXPECT_EQ(state.daemon_mode, DaemonMode::Working);
}

}  // namespace
}  // namespace parlowen::engine::testing
