#include "batchout/reveal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "base/unique_fd.hpp"

extern char** environ;

namespace parlowen::batchout {

namespace {

// Frees the spawn attributes and file actions however the start ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// An opener that found no way to open the folder ends at once with its reason; one still running
// after this long has handed the folder on (a file manager started in its place).
constexpr int kOpenerVerdictMs = 5000;

// The last line the opener wrote on its standard error.
std::string opener_message(const UniqueFd& output) {
  std::string text;
  char buffer[1024];
  ::lseek(output.get(), 0, SEEK_SET);
  for (ssize_t got; text.size() < 4096 && (got = ::read(output.get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (const auto last = text.rfind('\n'); last != std::string::npos) text.erase(0, last + 1);
  return text;
}

void reap_later(pid_t pid) {
  // Nobody waits for an opener still running; this reaps it so it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

Result<void> reveal_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return failure("could not open the folder: not a folder");
  }
  SpawnSetup setup;
  // Its standard error goes to a file in memory, read once it ends: a pipe would break the
  // file manager it may leave running, which keeps the descriptor.
  UniqueFd errors(::memfd_create("xdg-open-errors", MFD_CLOEXEC));
  if (!errors) return failure("could not open the folder: " + os_error_text(errno));
  // The host's standard output may be a protocol channel; the opener's chatter stays out of it.
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, errors.get(), STDERR_FILENO);
  // Its own session, so the file manager outlives the application and gets none of its signals.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
  std::string program = "xdg-open";
  std::string path = folder.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = -1;
  if (int error = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ); error != 0) {
    return failure("could not open the folder: " + os_error_text(error));
  }
  // Waited for a short while on this pool thread: a desktop with no handler says so only here.
  const UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd ended{handle.get(), POLLIN, 0};
  int ready = -1;
  if (handle) {
    while ((ready = ::poll(&ended, 1, kOpenerVerdictMs)) < 0 && errno == EINTR) {
    }
  }
  if (ready <= 0) {
    reap_later(pid);
    return {};
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string message = opener_message(errors);
  if (message.empty()) {
    message = WIFEXITED(status) ? "xdg-open ended with exit code " + std::to_string(WEXITSTATUS(status))
                                : "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return failure("could not open the folder: " + message);
  return {};
}

}  // namespace parlowen::batchout
