#include "engine/request_files.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "base/text.hpp"

namespace parlowen::engine {

namespace {

std::atomic<std::uint64_t> request_counter{0};

constexpr std::string_view kFolderPrefix = "parlowen-";
constexpr std::size_t kFolderSuffix = 6;  // mkdtemp's XXXXXX

// The pid of a request folder's name "parlowen-{pid}-XXXXXX", or 0 for any other name.
pid_t folder_owner(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return 0;
  name.remove_prefix(kFolderPrefix.size());
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kFolderSuffix) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

Result<void> temp_write_error(int code) { return failure("temp write failed: " + os_error_text(code)); }

// Made on first use, and again when the folder has gone; removed at exit when empty, by the
// process that made it only (a forked child must not take the folder from its parent).
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    if (made_ && made_->owner == ::getpid()) ::rmdir(made_->path.c_str());
  }

  void remove() {
    std::lock_guard lock(mutex_);
    if (!made_ || made_->owner != ::getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(made_->path, ignored);
    made_.reset();
  }

  Result<std::shared_ptr<const RequestFolder>> get() {
    std::lock_guard lock(mutex_);
    if (made_) return made_;
    return make();
  }

  // A new folder in place of `gone`, unless another request has made one already.
  Result<std::shared_ptr<const RequestFolder>> replace(const std::shared_ptr<const RequestFolder>& gone) {
    std::lock_guard lock(mutex_);
    if (made_ && made_ != gone) return made_;
    return make();
  }

 private:
  Result<std::shared_ptr<const RequestFolder>> make() {
    // The pid in the name tells the folder of a host that has ended from one still running.
    const pid_t owner = ::getpid();
    std::string pattern = (request_base() / (std::string(kFolderPrefix) + std::to_string(owner) + "-XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) return failure("temp write failed: " + os_error_text(errno));
    // Files are made through this descriptor: should the folder go and someone else put one
    // under its name, nothing of ours lands in theirs.
    UniqueFd fd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      const int error = errno;
      ::rmdir(pattern.c_str());
      return failure("temp write failed: " + os_error_text(error));
    }
    made_ = std::make_shared<const RequestFolder>(RequestFolder{
        pattern, path_text(pattern), std::move(fd), owner, std::string(kFolderPrefix) + std::to_string(owner) + "-"});
    return made_;
  }

  std::mutex mutex_;
  std::shared_ptr<const RequestFolder> made_;
};

PrivateFolder& private_folder() {
  static PrivateFolder folder;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> user_runtime_dir(const char* value) {
  if (value == nullptr || value[0] != '/') return std::nullopt;
  struct stat info {};
  // Only a folder that is this user's alone, as a session manager makes it.
  if (::stat(value, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

std::filesystem::path request_base() {
  if (auto runtime = user_runtime_dir(std::getenv("XDG_RUNTIME_DIR"))) return *runtime;
  std::error_code ignored;
  std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
  return base.empty() ? std::filesystem::path("/tmp") : base;
}

void remove_request_dir() { private_folder().remove(); }

void remove_stale_request_dirs(const std::filesystem::path& base) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const pid_t owner = folder_owner(it->path().filename().native());
    if (owner <= 0 || owner == ::getpid()) continue;
    struct stat info {};
    // Only a real folder of this user; the name alone could be anyone's.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

Result<std::filesystem::path> request_dir() {
  return TRY(private_folder().get())->path;
}

Result<RequestFiles> RequestFiles::take() {
  auto folder = TRY(private_folder().get());
  const std::uint64_t index = request_counter.fetch_add(1);
  std::string stem = folder->name_prefix;
  stem += std::to_string(index);
  RequestFiles files(std::move(folder), stem + "-in.txt", stem + "-out.txt", index);
  // The engine's "OK" must never vouch for an old file under our name.
  if (::unlinkat(files.folder_->fd.get(), files.out_name_.c_str(), 0) != 0 && errno != ENOENT) {
    const int error = errno;
    return failure("temp write failed: " + os_error_text(error));
  }
  return files;
}

RequestFiles::RequestFiles(std::shared_ptr<const RequestFolder> folder, std::string in_name, std::string out_name,
                           std::uint64_t index)
    : folder_(std::move(folder)), in_name_(std::move(in_name)), out_name_(std::move(out_name)), index_(index) {}

RequestFiles::RequestFiles(RequestFiles&& other) noexcept
    : folder_(std::move(other.folder_)),
      in_name_(std::move(other.in_name_)),
      out_name_(std::move(other.out_name_)),
      index_(other.index_) {}

RequestFiles::~RequestFiles() {
  if (!folder_) return;
  ::unlinkat(folder_->fd.get(), in_name_.c_str(), 0);
  ::unlinkat(folder_->fd.get(), out_name_.c_str(), 0);
}

UniqueFd RequestFiles::create_in() const {
  return UniqueFd(::openat(folder_->fd.get(), in_name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                           0600));
}

Result<void> RequestFiles::write_in(std::string_view text) {
  UniqueFd fd = create_in();
  if (!fd && errno == ENOENT) {
    // The folder has gone; the pair moves to a new one, where no old file can wait under its names.
    folder_ = TRY(private_folder().replace(folder_));
    fd = create_in();
  }
  if (!fd) return temp_write_error(errno);
  if (auto written = write_all(fd.get(), text); !written) return temp_write_error(written.error());
  return {};
}

tl::expected<std::string, int> RequestFiles::read_out() const {
  UniqueFd fd(::openat(folder_->fd.get(), out_name_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return tl::unexpected(errno);
  return read_regular_file(fd.get());
}

}  // namespace parlowen::engine
