#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace parlowen::engine::testing {

struct SeenRequest {
  std::string method;
  std::string target;                         // as sent: a path, or a full URL through a proxy
  std::map<std::string, std::string> headers; // lower-case names
  std::string body;                           // the bytes its content-length states
  std::string header(const std::string& name) const;
};

// One accepted connection; the handler writes raw HTTP to it, so it can cut, stall or lie.
class Connection {
 public:
  Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  // False once the client is gone or the server stops.
  bool send(std::string_view bytes);
  // Waits until the server stops, `released` is set or a minute passes, without sending anything.
  void stall(const std::atomic<bool>* released = nullptr);
  // Waits until the client has taken every byte sent so far out of its socket, so a test can
  // act on a client that holds them; false after a generous bound.
  bool wait_until_read();

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

using Handler = std::function<void(const SeenRequest&, Connection&)>;

// A loopback HTTP/1.1 server on 127.0.0.1, one request per connection, answered by a script.
class ScriptedServer {
 public:
  explicit ScriptedServer(Handler handler);
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer();

  std::string base() const;  // "http://127.0.0.1:<port>"
  int port() const { return port_; }
  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> requests_for(std::string_view target_suffix) const;

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::vector<SeenRequest> requests_;
};

// Deterministic body bytes: the byte at offset i of every served file.
char pattern_byte(std::uint64_t offset);
std::string pattern(std::uint64_t offset, std::uint64_t count);

// "HTTP/1.1 <status> X\r\n" + headers + "Connection: close\r\n\r\n" + body.
std::string response(int status, const std::vector<std::string>& headers, std::string_view body = {});
// A complete response with a stated length.
std::string ok(std::string_view body, std::string_view type = "application/octet-stream");

}  // namespace parlowen::engine::testing
