#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <tl/expected.hpp>

#include "base/answer.hpp"
#include "base/unique_fd.hpp"

namespace parlowen::engine {

// The private folder of this process's request files: made with mkdtemp (mode 0700) in
// `request_base()`, which other users may share, as "parlowen-{pid}-XXXXXX", and made again when
// a request finds it gone. Its failure is "temp write failed: …".
Result<std::filesystem::path> request_dir();

struct RequestFolder {
  std::filesystem::path path;
  std::string text;         // `path` as text, for request lines
  UniqueFd fd;              // the folder made, which its files are opened through
  pid_t owner;              // this process's id when the folder was made
  std::string name_prefix;  // "parlowen-{owner}-", spares a system call and a conversion per request
};

// Removes this process's request folder with whatever it holds; the next request makes a new one.
void remove_request_dir();

// Where request folders are made: the session's per-user runtime folder (`XDG_RUNTIME_DIR`) when
// it is one, which is in memory and the user's alone, so a request's text never reaches a disk
// and its files cost no journal writes; otherwise the system's temporary folder.
std::filesystem::path request_base();

// `value` as the per-user runtime folder: an absolute path to a folder of this user that no one
// else may enter; anything else is none.
std::optional<std::filesystem::path> user_runtime_dir(const char* value);

// Removes the request folders in `base` of this user's host processes that have ended: a host
// killed outright leaves its folder behind. The folders of running hosts stay.
void remove_stale_request_dirs(const std::filesystem::path& base);

// One request's "parlowen-{pid}-{n}-in.txt" and "parlowen-{pid}-{n}-out.txt", {n} unique within
// the process. Both files are deleted when the pair is dropped.
class RequestFiles {
 public:
  // A fresh pair; an out-file left by someone else under the name is removed first.
  static Result<RequestFiles> take();

  RequestFiles(RequestFiles&& other) noexcept;
  RequestFiles& operator=(RequestFiles&&) = delete;
  RequestFiles(const RequestFiles&) = delete;
  RequestFiles& operator=(const RequestFiles&) = delete;
  ~RequestFiles();

  std::filesystem::path in() const { return folder_->path / in_name_; }
  std::filesystem::path out() const { return folder_->path / out_name_; }
  // The paths as text, unrepresentable characters as U+FFFD.
  std::string in_text() const { return folder_->text + '/' + in_name_; }
  std::string out_text() const { return folder_->text + '/' + out_name_; }
  std::uint64_t index() const { return index_; }

  // Writes the request's text as the whole in-file, never through a symbolic link. When the
  // folder has gone, the pair moves to a new one.
  Result<void> write_in(std::string_view text);

  // The engine's out-file as bytes; the error is an errno.
  tl::expected<std::string, int> read_out() const;

 private:
  RequestFiles(std::shared_ptr<const RequestFolder> folder, std::string in_name, std::string out_name,
               std::uint64_t index);
  UniqueFd create_in() const;

  std::shared_ptr<const RequestFolder> folder_;  // none once moved from
  std::string in_name_;
  std::string out_name_;
  std::uint64_t index_ = 0;
};

}  // namespace parlowen::engine
