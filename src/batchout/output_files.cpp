#include "batchout/output_files.hpp"

#include <sys/stat.h>

#include "base/profile.hpp"
#include "batchout/names.hpp"

namespace parlowen::batchout {

namespace fs = std::filesystem;

fs::path batch_root() {
  const fs::path profile = profile_dir();
  struct stat info {};
  const fs::path documents = profile / "Documents";
  if (::stat(documents.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return documents / "Parlowen";
  return profile / "Parlowen";
}

fs::path output_folder(std::string_view folder) { return batch_root() / sanitize_name(folder); }

fs::path temporary_path(const fs::path& file) { return fs::path(file).concat(".part~"); }

Result<fs::path> open_output_folder(std::string_view folder, FileSteps& files) {
  const fs::path path = output_folder(folder);
  if (auto error = files.create_folders(path)) {
    return failure("could not create " + path.string() + ": " + file_error_text(error));
  }
  return path;
}

Result<fs::path> write_output_file(std::string_view folder, std::string_view name,
                                   const std::optional<std::string>& content, FileSteps& files) {
  const fs::path directory = TRY(open_output_folder(folder, files));
  const fs::path target = directory / sanitize_name(name);
  const fs::path part = temporary_path(target);
  const std::string cannot_write = "could not write " + target.string() + ": ";
  int fd = -1;
  if (auto error = files.open_for_write(part, fd)) return failure(cannot_write + file_error_text(error));
  if (!content) {
    files.close(fd);
    return failure(cannot_write + "nothing to write");
  }
  auto write_error = files.write_all(fd, *content);
  auto flush_error = write_error ? std::error_code{} : files.flush_to_disk(fd);
  auto close_error = files.close(fd);
  if (write_error) return failure(cannot_write + file_error_text(write_error));
  if (flush_error) return failure("could not flush " + target.string() + ": " + file_error_text(flush_error));
  // A close that fails after a good flush may still have lost data on some file systems.
  if (close_error) return failure(cannot_write + file_error_text(close_error));
  if (auto error = files.rename(part, target)) {
    return failure("could not finish " + target.string() + ": " + file_error_text(error));
  }
  return target;
}

}  // namespace parlowen::batchout
