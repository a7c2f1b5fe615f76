#include "base/file_steps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/text.hpp"

namespace parlowen {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::string file_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) return os_error_text(error.value());
  return error.message();
}

std::error_code FileSteps::create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return error;
}

std::error_code FileSteps::open_for_write(const fs::path& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? last_error() : std::error_code{};
}

std::error_code FileSteps::write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code FileSteps::flush_to_disk(int fd) { return ::fsync(fd) != 0 ? last_error() : std::error_code{}; }

std::error_code FileSteps::close(int fd) { return ::close(fd) != 0 ? last_error() : std::error_code{}; }

std::error_code FileSteps::rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) != 0 ? last_error() : std::error_code{};
}

FileSteps& posix_file_steps() {
  static FileSteps steps;
  return steps;
}

}  // namespace parlowen
