#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "base/answer.hpp"

namespace parlowen::engine {

// The private folder of this process's request files: made once with mkdtemp (mode 0700) in
// `request_base()`, which other users may share, as "parlowen-{pid}-XXXXXX". Its failure is
// "temp write failed: …".
Result<std::filesystem::path> request_dir();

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

  const std::filesystem::path& in() const { return in_; }
  const std::filesystem::path& out() const { return out_; }
  std::uint64_t index() const { return index_; }

  // Writes the request's text as the whole in-file, never through a symbolic link.
  Result<void> write_in(std::string_view text) const;

  // The engine's out-file as bytes; the error is an errno.
  tl::expected<std::string, int> read_out() const;

 private:
  RequestFiles(std::filesystem::path in, std::filesystem::path out, std::uint64_t index)
      : in_(std::move(in)), out_(std::move(out)), index_(index) {}

  std::filesystem::path in_;
  std::filesystem::path out_;
  std::uint64_t index_ = 0;
  bool owned_ = true;
};

}  // namespace parlowen::engine
