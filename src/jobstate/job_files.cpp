#include "jobstate/job_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "base/profile.hpp"

namespace parlowen::jobstate {

namespace fs = std::filesystem;

fs::path jobs_dir() { return data_dir() / "jobs"; }

std::string job_file_name(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x1000000001B3ULL;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.json", static_cast<unsigned long long>(hash));
  return name;
}

Result<void> write_job_file(const fs::path& folder, std::string_view key, std::string_view json,
                            FileSteps& files) {
  if (auto error = files.create_folders(folder)) {
    return failure("could not create " + folder.string() + ": " + file_error_text(error));
  }
  const fs::path target = folder / job_file_name(key);
  const fs::path part = fs::path(target).concat(".part");
  int fd = -1;
  if (auto error = files.open_for_write(part, fd)) return failure("could not write the job file: " + file_error_text(error));
  auto write_error = files.write_all(fd, json);
  auto flush_error = write_error ? std::error_code{} : files.flush_to_disk(fd);
  auto close_error = files.close(fd);
  if (write_error) return failure("could not write the job file: " + file_error_text(write_error));
  if (flush_error) return failure("could not flush the job file: " + file_error_text(flush_error));
  // A close that fails after a good flush may still have lost data on some file systems.
  if (close_error) return failure("could not write the job file: " + file_error_text(close_error));
  if (auto error = files.rename(part, target)) return failure("could not finish the job file: " + file_error_text(error));
  return {};
}

Result<void> append_job_file(const fs::path& folder, std::string_view key, std::string_view json) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failure("could not create " + folder.string() + ": " + file_error_text(error));
  UniqueFd file(::open((folder / job_file_name(key)).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!file) return failure("could not write the job file: " + os_error_text(errno));
  std::string line;
  line.reserve(json.size() + 1);
  line.append("\n").append(json);
  if (auto written = write_all(file.get(), line); !written) {
    return failure("could not write the job file: " + os_error_text(written.error()));
  }
  if (::fsync(file.get()) != 0) return failure("could not flush the job file: " + os_error_text(errno));
  return {};
}

Result<std::optional<std::string>> read_job_file(const fs::path& folder, std::string_view key) {
  const fs::path path = folder / job_file_name(key);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return failure("could not read the job file: " + os_error_text(errno));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      ::close(fd);
      return failure("could not read the job file: " + os_error_text(code));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return failure("could not read the job file: stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(bytes));
}

Result<void> remove_job_file(const fs::path& folder, std::string_view key) {
  if (::unlink((folder / job_file_name(key)).c_str()) != 0 && errno != ENOENT) {
    return failure("could not clear the job file: " + os_error_text(errno));
  }
  return {};
}

}  // namespace parlowen::jobstate
