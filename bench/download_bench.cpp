// Downloads a body from a loopback server through download_to_file and through the curl command
// line, alternating which goes first from round to round, and prints both throughputs and their
// ratio. Before each download everything written so far is synced and, where allowed (root),
// the page cache is dropped, so neither side inherits the other's writeback or cached pages;
// where dropping is not allowed, the sync alone does that, and each downloaded file is also
// synced and dropped from the cache before it is removed.
// Usage: download_bench [MiB=1024] [rounds=3]; the smallest run is download_bench 1 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/install/download.hpp"
#include "base/event_sink.hpp"

namespace {

class NullSink : public parlowen::EventSink {
 public:
  void emit(std::string_view, const parlowen::Json&) override {}
};

// Serves every connection the same body.
class BodyServer {
 public:
  explicit BodyServer(std::uint64_t bytes) : bytes_(bytes) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
      std::perror("bind");
      std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~BodyServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/blob.bin"; }

 private:
  void run() {
    std::vector<char> chunk(1 << 20, 'p');
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char head[4096];
      std::string seen;
      while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t count = ::recv(fd, head, sizeof head, 0);
        if (count <= 0) break;
        seen.append(head, static_cast<std::size_t>(count));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(bytes_) + "\r\nConnection: close\r\n\r\n";
      bool alive = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) > 0;
      for (std::uint64_t sent = 0; alive && sent < bytes_;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes_ - sent));
        const ssize_t count = ::send(fd, chunk.data(), size, MSG_NOSIGNAL);
        alive = count > 0;
        if (alive) sent += static_cast<std::uint64_t>(count);
      }
      ::close(fd);
    }
  }

  std::uint64_t bytes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes back everything dirty and drops the page cache when this process may; says which.
bool flush_page_cache() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool dropped = ::write(fd, "1", 1) == 1;
  ::close(fd);
  return dropped;
}

// A downloaded file leaves nothing behind in the cache or waiting for the disk.
void discard(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  std::filesystem::remove(file);
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "download_bench: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mib == 0 || rounds <= 0) die("usage: download_bench [MiB=1024] [rounds=3]");
  const std::uint64_t bytes = mib << 20;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  BodyServer server(bytes);
  const fs::path folder = fs::temp_directory_path() / ("parlowen-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  NullSink sink;

  const auto ours = [&] {
    const fs::path file = folder / "ours.bin";
    const auto start = std::chrono::steady_clock::now();
    auto done = parlowen::engine::download_to_file(sink, {"model", server.url(), file, bytes, true});
    const double seconds = seconds_since(start);
    if (!done) die("download_to_file failed: " + done.error().message);
    discard(file);
    return seconds;
  };
  const auto curl = [&] {
    const fs::path file = folder / "curl.bin";
    const std::string command = "curl -sS -o '" + file.native() + "' '" + server.url() + "'";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = seconds_since(start);
    if (status != 0) die("curl failed with status " + std::to_string(status));
    discard(file);
    return seconds;
  };

  bool dropped = true;
  double ours_seconds = 0;
  double curl_seconds = 0;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double ours_round = 0;
    double curl_round = 0;
    // Each side goes first in every other round.
    for (int turn = 0; turn < 2; ++turn) {
      dropped = flush_page_cache() && dropped;
      if ((round + turn) % 2 == 0) {
        ours_round = ours();
      } else {
        // The drop took curl's program and libraries too, which this process has loaded already.
        if (std::system("curl --version > /dev/null") != 0) die("curl is not available");
        curl_round = curl();
      }
    }
    ours_seconds += ours_round;
    curl_seconds += curl_round;
    ratios.push_back(curl_round / ours_round);
  }
  fs::remove_all(folder);
  std::sort(ratios.begin(), ratios.end());

  const double total = static_cast<double>(mib) * rounds;
  std::printf("%llu MiB, %d alternating rounds, %s before each download\n", static_cast<unsigned long long>(mib),
              rounds, dropped ? "page cache synced and dropped" : "dirty pages synced (dropping the cache is not allowed here)");
  std::printf("download_to_file: %.0f MiB/s (%.2f s)\n", total / ours_seconds, ours_seconds);
  std::printf("curl:             %.0f MiB/s (%.2f s)\n", total / curl_seconds, curl_seconds);
  std::printf("ratio:            %.2f of curl, median round %.2f\n", curl_seconds / ours_seconds,
              ratios[ratios.size() / 2]);
  return 0;
}
