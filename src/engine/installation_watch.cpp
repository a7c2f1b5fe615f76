#include "engine/installation_watch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace parlowen::engine {

namespace {

// What the locators read: the profile folder and the overrides.
constexpr std::array<const char*, 4> ENVIRONMENT = {"USERPROFILE", "HOME", "PARLOWEN_ENGINE_CLI",
                                                    "PARLOWEN_ENGINE_MODEL"};

// A folder on a path: its entry on the path removed, renamed, replaced or given other
// permissions, or the folder itself going or changing its permissions.
constexpr std::uint32_t FOLDER_EVENTS =
    IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A found file: written (a model's size is part of it), truncated, given other permissions,
// removed or renamed, through any of its links.
constexpr std::uint32_t FILE_EVENTS = IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

InstallationWatch::Environment InstallationWatch::environment() {
  Environment values;
  for (std::size_t i = 0; i < ENVIRONMENT.size(); ++i) {
    if (const char* value = std::getenv(ENVIRONMENT[i])) values[i] = value;
  }
  return values;
}

bool InstallationWatch::quiet() const {
  if (!quiet_) return false;
  for (std::size_t i = 0; i < ENVIRONMENT.size(); ++i) {
    const char* value = std::getenv(ENVIRONMENT[i]);
    if (value == nullptr ? environment_[i].has_value() : !environment_[i] || *environment_[i] != value) return false;
  }
  return true;
}

Result<InstalledEngine> InstallationWatch::look() {
  const Environment now = environment();
  auto found = installed_engine();
  if (!found) {
    forget();
    return found;
  }
  const Paths paths{found->cli, found->model};
  // What is watched already, and quiet still, needs no new watch.
  if (quiet_ && now == environment_ && paths == paths_) {
    hear();
    if (quiet_) return found;
  }
  forget();
  if (unwatchable_ && unwatchable_->first == now && unwatchable_->second == paths) return found;
  if (!watch(paths)) {
    forget();
    unwatchable_.emplace(now, paths);
    return found;
  }
  // Watched from here on: a change after the first look and before the watch shows in this one.
  auto again = installed_engine();
  if (!again || again->cli != found->cli || again->model != found->model) {
    forget();
    return again;
  }
  environment_ = now;
  paths_ = paths;
  quiet_ = true;
  return found;
}

void InstallationWatch::forget() {
  quiet_ = false;
  watched_.clear();
  fd_.reset();
}

bool InstallationWatch::watch(const Paths& paths) {
  fd_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return fd_ && watch_path(paths[0]) && watch_path(paths[1]);
}

bool InstallationWatch::watch_path(const std::filesystem::path& file) {
  if (!file.is_absolute()) return false;
  std::error_code error;
  // Any symbolic link on the way, or a "." or "..", would make the lookup hang on folders
  // the watch does not see.
  if (std::filesystem::canonical(file, error) != file || error) return false;
  if (!add(file, FILE_EVENTS, std::nullopt)) return false;
  std::filesystem::path child = file;
  for (std::filesystem::path folder = file.parent_path();; folder = folder.parent_path()) {
    if (!add(folder, FOLDER_EVENTS | IN_ONLYDIR, child.filename().native())) return false;
    if (folder == folder.root_path()) return true;
    child = folder;
  }
}

bool InstallationWatch::add(const std::filesystem::path& path, std::uint32_t mask, std::optional<std::string> name) {
  const int wd = ::inotify_add_watch(fd_.get(), path.c_str(), mask | IN_MASK_ADD);
  if (wd < 0) return false;
  // The same folder or file twice (both files in one folder) shares one descriptor.
  auto same = std::find_if(watched_.begin(), watched_.end(), [wd](const Watched& w) { return w.wd == wd; });
  if (same == watched_.end()) {
    watched_.push_back({wd, false, {}});
    same = watched_.end() - 1;
  }
  if (!name) {
    same->any = true;
  } else if (std::find(same->names.begin(), same->names.end(), *name) == same->names.end()) {
    same->names.push_back(std::move(*name));
  }
  return true;
}

void InstallationWatch::hear() {
  if (!fd_) return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      quiet_ = false;
      return;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      const auto watched =
          std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.wd == event.wd; });
      // A lost queue, a watch gone with its file or its file system: nothing more can be told.
      if (watched == watched_.end() || (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) != 0 ||
          watched->any || event.len == 0 ||
          std::find(watched->names.begin(), watched->names.end(), std::string_view(name)) != watched->names.end()) {
        quiet_ = false;
      }
    }
  }
}

}  // namespace parlowen::engine
