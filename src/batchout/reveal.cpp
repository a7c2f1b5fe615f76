#include "batchout/reveal.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/text.hpp"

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

}  // namespace

Result<void> reveal_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return failure("could not open the folder: not a folder");
  }
  SpawnSetup setup;
  // The host's standard output may be a protocol channel; the opener's chatter stays out of it.
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Its own session, so the file manager outlives the application and gets none of its signals.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
  std::string program = "xdg-open";
  std::string path = folder.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = -1;
  if (int error = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ); error != 0) {
    return failure("could not open the folder: " + os_error_text(error));
  }
  // Nobody waits for the opener; this reaps it so it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace parlowen::batchout
