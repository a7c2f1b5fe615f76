#pragma once

#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace parlowen::engine {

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

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A close-on-exec pipe, so that no child inherits either end by accident; the error is an errno.
tl::expected<Pipe, int> make_pipe();

// Writes all bytes, retrying interrupted and partial writes. A reader that is gone gives EPIPE
// whatever the process's SIGPIPE disposition: the signal is held back for this write.
tl::expected<void, int> write_all(int fd, std::string_view bytes);

}  // namespace parlowen::engine
