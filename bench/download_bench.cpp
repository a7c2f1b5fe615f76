// Downloads 1 GiB (or the MiB given as its argument) from a loopback server through
// download_to_file and through the curl command line, and prints both throughputs and their ratio.
#include <arpa/inet.h>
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

// Set once by main, before the server starts.
std::uint64_t body_bytes = std::uint64_t{1} << 30;

class NullSink : public parlowen::EventSink {
 public:
  void emit(std::string_view, const parlowen::Json&) override {}
};

// Serves every connection the same body.
class BodyServer {
 public:
  // The port is left at 0 in the zeroed address, so the kernel picks a free one and getsockname
  // reads it back for url(). The socket already listens before the thread starts, so a client may
  // connect as soon as the constructor returns and waits in the backlog until accept4 takes it.
  BodyServer() {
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
  // The order matters: the flag is set first, then shutdown makes the blocked accept4 fail, and
  // the loop sees the flag and ends. The descriptor is closed only after the join, so the thread
  // cannot call accept4 on a number that has been closed or reused.
  ~BodyServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/blob.bin"; }

 private:
  // Runs on thread_ and handles one connection at a time.
  void run() {
    std::vector<char> chunk(1 << 20, 'p');
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char head[4096];
      std::string seen;
      // The blank line that ends the request head can be split over two reads, so the search
      // covers everything received so far.
      while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t count = ::recv(fd, head, sizeof head, 0);
        if (count <= 0) break;
        seen.append(head, static_cast<std::size_t>(count));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(body_bytes) + "\r\nConnection: close\r\n\r\n";
      // MSG_NOSIGNAL turns a client that hung up into a failed send; otherwise SIGPIPE would end
      // the whole benchmark.
      bool alive = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) > 0;
      for (std::uint64_t sent = 0; alive && sent < body_bytes;) {
        const ssize_t count = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        alive = count > 0;
        if (alive) sent += static_cast<std::uint64_t>(count);
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  // Written by the destructor's thread and read by the server thread, hence atomic.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The shift turns MiB into bytes, so 64 becomes 67,108,864. An argument of 0, or one that is not
  // a number, counts as 1 MiB.
  if (argc > 1) body_bytes = std::uint64_t{std::max(1ul, std::strtoul(argv[1], nullptr, 10))} << 20;
  // The curl process inherits this environment, and a proxy would put another hop between it and
  // the loopback server.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  BodyServer server;
  const fs::path folder = fs::temp_directory_path() / ("parlowen-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  NullSink sink;

  const auto ours_start = std::chrono::steady_clock::now();
  auto ours = parlowen::engine::download_to_file(sink, {"model", server.url(), folder / "ours.bin", body_bytes, true});
  const double ours_seconds = seconds_since(ours_start);
  if (!ours) {
    std::fprintf(stderr, "download_to_file failed: %s\n", ours.error().message.c_str());
    return 1;
  }
  // Deleted before curl starts, so the two copies never take up disk space together.
  fs::remove(folder / "ours.bin");

  const std::string command = "curl -sS -o '" + (folder / "curl.bin").native() + "' '" + server.url() + "'";
  // This time includes starting a shell and the curl process, which weighs more the smaller the
  // body is.
  const auto curl_start = std::chrono::steady_clock::now();
  const int curl_status = std::system(command.c_str());
  const double curl_seconds = seconds_since(curl_start);
  if (curl_status != 0) {
    std::fprintf(stderr, "curl failed with status %d\n", curl_status);
    return 1;
  }
  fs::remove_all(folder);

  const double mib = static_cast<double>(body_bytes) / (1 << 20);
  std::printf("download_to_file: %.0f MiB/s (%.2f s)\n", mib / ours_seconds, ours_seconds);
  std::printf("curl:             %.0f MiB/s (%.2f s)\n", mib / curl_seconds, curl_seconds);
  // Both sides move the same number of bytes, so the throughput ratio is the inverse ratio of the
  // times: 2.0 s here against 1.8 s for curl prints 0.90, and above 1 download_to_file is the
  // faster.
  std::printf("ratio:            %.2f of curl\n", curl_seconds / ours_seconds);
  return 0;
}
