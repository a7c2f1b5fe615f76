#include "scripted_server.hpp"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace parlowen::engine::testing {

std::string SeenRequest::header(const std::string& name) const {
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void Connection::stall(const std::atomic<bool>* released) {
  // Bounded, so a client that fails to give up makes its test fail instead of hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stopping_ && (released == nullptr || !*released) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

struct SocketQueues {
  long unacknowledged = -1;  // sent, not yet taken in by the peer's system
  long unread = -1;          // received, not yet read by the program
};

// The queues of the loopback socket bound to `local_port` and connected to `remote_port`, from
// the kernel's table; both -1 when the socket is not listed.
SocketQueues socket_queues(int local_port, int remote_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  const auto port_of = [](const std::string& address) {
    return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
  };
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (port_of(local) != local_port || port_of(remote) != remote_port) continue;
    const auto colon = queues.find(':');
    return {std::stol(queues.substr(0, colon), nullptr, 16), std::stol(queues.substr(colon + 1), nullptr, 16)};
  }
  return {};
}

}  // namespace

bool Connection::wait_until_read() {
  sockaddr_in own{}, peer{};
  socklen_t own_length = sizeof own, peer_length = sizeof peer;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &own_length) != 0 ||
      ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return false;
  }
  const int server_port = ntohs(own.sin_port), client_port = ntohs(peer.sin_port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
    // Taken in by the client's system first, then out of its queue by the client itself.
    if (socket_queues(server_port, client_port).unacknowledged == 0 &&
        socket_queues(client_port, server_port).unread == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

std::string ScriptedServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<SeenRequest> ScriptedServer::requests_for(std::string_view target_suffix) const {
  std::vector<SeenRequest> found;
  for (auto& request : requests()) {
    if (request.target.ends_with(target_suffix)) found.push_back(request);
  }
  return found;
}

void ScriptedServer::accept_loop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedServer::serve(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  if (head.find("\r\n\r\n") != std::string::npos) {
    SeenRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    std::size_t at = line_end + 2;
    while (true) {
      line_end = head.find("\r\n", at);
      if (line_end == at || line_end == std::string::npos) break;
      const std::string line = head.substr(at, line_end - at);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers[name] = value;
      at = line_end + 2;
    }
    const std::size_t body_start = head.find("\r\n\r\n") + 4;
    request.body = head.substr(body_start);
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
      const std::size_t wanted = std::stoul(length->second);
      while (request.body.size() < wanted && !stopping_) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(count));
      }
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    Connection connection(fd, stopping_);
    handler_(request, connection);
  }
  std::lock_guard lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  std::erase(open_fds_, fd);
}

char pattern_byte(std::uint64_t offset) { return static_cast<char>('a' + offset * 7 % 26); }

std::string pattern(std::uint64_t offset, std::uint64_t count) {
  std::string bytes;
  bytes.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) bytes.push_back(pattern_byte(offset + i));
  return bytes;
}

std::string response(int status, const std::vector<std::string>& headers, std::string_view body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const auto& header : headers) text += header + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

std::string ok(std::string_view body, std::string_view type) {
  return response(200, {"Content-Type: " + std::string(type), "Content-Length: " + std::to_string(body.size())},
                  body);
}

}  // namespace parlowen::engine::testing
