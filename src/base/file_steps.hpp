#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace parlowen {

// The file steps of a write through a temporary file and a rename, apart so that tests can
// watch their order and fail any one.
class FileSteps {
 public:
  virtual ~FileSteps() = default;
  virtual std::error_code create_folders(const std::filesystem::path& folder);
  // Opens for writing, creating or truncating; the descriptor is handed back in `fd`.
  virtual std::error_code open_for_write(const std::filesystem::path& path, int& fd);
  // Repeats partial writes until every byte is written.
  virtual std::error_code write_all(int fd, std::string_view bytes);
  virtual std::error_code flush_to_disk(int fd);
  virtual std::error_code close(int fd);
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to);
};

FileSteps& posix_file_steps();

// The system's text for a step's error, with its code as the host's messages carry it.
std::string file_error_text(const std::error_code& error);

}  // namespace parlowen
