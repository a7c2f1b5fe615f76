#include "base/child_process.hpp"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/try.hpp"

namespace parlowen {

namespace {

int exit_code_of(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The parent-death signal follows the thread that forked, not the process: children are forked
// from this one thread, which lives as long as the process, and never from a pool worker that
// ends when idle.
class Spawner {
 public:
  static Spawner& instance() {
    static auto* spawner = new Spawner();  // never destroyed: children may be started until the end
    return *spawner;
  }

  template <class Fn>
  auto run(Fn fn) -> decltype(fn()) {
    auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
    auto result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  Spawner() { std::thread([this] { serve(); }).detach(); }

  [[noreturn]] void serve() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
};

// In the child between fork and exec: only async-signal-safe calls. A failure is reported to the
// parent as an errno over the close-on-exec `report` pipe.
[[noreturn]] void exec_child(pid_t parent, int report, int in_fd, int out_fd, const char* program, char** argv,
                             char** envp) {
  auto fail = [report](int code) {
    while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The parent may have ended before the signal was armed.
  if (::getppid() != parent) ::_exit(127);
  // Its own group, so that whatever it starts ends with it.
  if (::setpgid(0, 0) != 0) fail(errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null_in = in_fd < 0 ? ::open("/dev/null", O_RDONLY) : in_fd;
  const int null_out = ::open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0) fail(errno);
  if (::dup2(null_in, 0) < 0 || ::dup2(out_fd < 0 ? null_out : out_fd, 1) < 0 || ::dup2(null_out, 2) < 0) fail(errno);
  // Descriptors opened elsewhere in the host without close-on-exec stay out of the engine too.
  ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  ::execve(program, argv, envp);
  fail(errno);
  ::_exit(127);
}

}  // namespace

ChildProcess ChildProcess::adopt(pid_t pid) { return ChildProcess(pid, UniqueFd(open_pidfd(pid))); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      leads_group_(std::exchange(other.leads_group_, false)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    leads_group_ = std::exchange(other.leads_group_, false);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (pid_ > 0 && !exit_code_) {
    terminate();
    wait();
  }
  pid_ = -1;
  pidfd_.reset();
  exit_code_.reset();
}

UniqueFd ChildProcess::duplicate_handle() const {
  if (!pidfd_) return UniqueFd();
  return UniqueFd(::fcntl(pidfd_.get(), F_DUPFD_CLOEXEC, 0));
}

tl::expected<std::optional<int>, int> ChildProcess::try_wait() {
  if (exit_code_) return exit_code_;
  // Looked at without reaping, so the group can still be ended by its id.
  siginfo_t info{};
  int waited = 0;
  do {
    waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return tl::unexpected(errno);
  if (info.si_pid == 0) return std::optional<int>();
  reap();
  return exit_code_;
}

void ChildProcess::terminate() {
  // After reaping, the pid may belong to another process by now.
  if (pid_ <= 0 || exit_code_) return;
  if (leads_group_) ::kill(-pid_, SIGKILL);
  if (pidfd_) {
    kill_by_handle(pidfd_);
  } else {
    ::kill(pid_, SIGKILL);
  }
}

void ChildProcess::wait() {
  if (pid_ <= 0 || exit_code_) return;
  siginfo_t info{};
  int waited = 0;
  do {
    waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (waited < 0 && errno == EINTR);
  if (waited == 0) reap();
}

void ChildProcess::reap() {
  if (leads_group_) ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) exit_code_ = exit_code_of(status);
}

void kill_by_handle(const UniqueFd& pidfd) {
  if (pidfd) ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0U);
}

tl::expected<SpawnedChild, int> spawn_process(const ProcessCommand& command, Stdio in, Stdio out) {
  Pipe in_pipe;
  Pipe out_pipe;
  if (in == Stdio::Pipe) {
    in_pipe = TRY(make_pipe());
  }
  if (out == Stdio::Pipe) {
    out_pipe = TRY(make_pipe());
  }
  Pipe report = TRY(make_pipe());

  // Everything the child touches is made before the fork.
  const std::string program = command.program.native();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : command.env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const int in_fd = in_pipe.read.get();
  const int out_fd = out_pipe.write.get();
  const int report_fd = report.write.get();

  const pid_t pid = Spawner::instance().run([&]() -> pid_t {
    const pid_t forked = ::fork();
    if (forked == 0) exec_child(parent, report_fd, in_fd, out_fd, program.c_str(), argv.data(), envp.data());
    return forked < 0 ? -errno : forked;
  });
  if (pid < 0) return tl::unexpected(-pid);
  UniqueFd pidfd(open_pidfd(pid));

  report.write.reset();
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ChildProcess child(pid, std::move(pidfd), /*leads_group=*/true);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    child.wait();
    return tl::unexpected(child_error);
  }

  // The child's ends now live in the child only.
  in_pipe.read.reset();
  out_pipe.write.reset();
  return SpawnedChild{std::move(child), std::move(in_pipe.write), std::move(out_pipe.read)};
}

}  // namespace parlowen
