#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace parlowen {

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();
  // Gives up ownership, for an API that takes the descriptor over.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A close-on-exec pipe, so that no child inherits either end by accident; the error is an errno.
tl::expected<Pipe, int> make_pipe();

// Writes all bytes, retrying interrupted and partial writes; the error is an errno.
tl::expected<void, int> write_all(int fd, std::string_view bytes);

// The whole of a regular file from its current offset; the error is an errno. A regular file's
// read comes back short only at its end, which spares the last read that would find nothing.
tl::expected<std::string, int> read_regular_file(int fd);

// write_all for a pipe: a reader that is gone gives EPIPE whatever the process's SIGPIPE
// disposition, since the signal is held back for this write when it is not ignored anyway.
tl::expected<void, int> write_to_pipe(int fd, std::string_view bytes);

}  // namespace parlowen
