#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/answer.hpp"
#include "base/unique_fd.hpp"
#include "engine/locate.hpp"

namespace parlowen::engine {

// Tells whether the engine program and model found by the last look are still what a new look
// would accept, without looking again. An inotify watch on both files and on every folder of
// their paths hears of any removal, rename, change of size or of permissions; the kernel queues
// the event before the call that made it returns, so a change made before a request is seen by
// that request. Paths through a symbolic link or a relative folder are not watched: their
// lookups depend on more than these folders, so they are looked at afresh every time. A file
// system mounted over one of the folders later is not heard of (that takes the administrator).
class InstallationWatch {
 public:
  // Looks afresh, as `installed_engine` does, and watches what it found.
  Result<InstalledEngine> look();

  // True while the files of the last successful look are watched, nothing the watch has told
  // of touched their paths, and the environment still names the same profile and overrides.
  bool quiet() const;

  // The descriptor to poll while waiting for something else: readable once the watch has
  // something to tell, which `hear` then reads. None while nothing is watched.
  int fd() const { return fd_.get(); }

  // Reads what the watch has to tell without waiting; anything on the watched paths ends
  // `quiet` until the next look.
  void hear();

 private:
  struct Watched {
    int wd;
    bool any;                        // a found file: every event counts
    std::vector<std::string> names;  // a folder: the entries on the paths, whose events count
  };
  // The environment the locators read; any change sends the next request to look again.
  using Environment = std::array<std::optional<std::string>, 4>;
  using Paths = std::array<std::filesystem::path, 2>;  // the engine program and the model
  static Environment environment();

  void forget();
  bool watch(const Paths& paths);
  bool watch_path(const std::filesystem::path& file);
  bool add(const std::filesystem::path& path, std::uint32_t mask, std::optional<std::string> name);

  UniqueFd fd_;
  std::vector<Watched> watched_;
  Environment environment_;  // what the watched paths were found with
  Paths paths_;
  bool quiet_ = false;
  // Files found on paths that cannot be watched, so later looks do not try again for them.
  std::optional<std::pair<Environment, Paths>> unwatchable_;
};

}  // namespace parlowen::engine
