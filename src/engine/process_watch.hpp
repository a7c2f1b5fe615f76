#pragma once

#include <cstdint>
#include <utility>

namespace parlowen::engine {

class EngineCore;

// Keeps one engine process known to `EngineCore::close` until it is dropped: a daemon for its
// whole life, a one-shot run while it runs.
class ProcessWatch {
 public:
  ProcessWatch() = default;
  ProcessWatch(ProcessWatch&& other) noexcept : core_(std::exchange(other.core_, nullptr)), id_(other.id_) {}
  ProcessWatch& operator=(ProcessWatch&& other) noexcept;
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ~ProcessWatch();

 private:
  friend class EngineCore;
  ProcessWatch(EngineCore* core, std::uint64_t id) : core_(core), id_(id) {}
  EngineCore* core_ = nullptr;
  std::uint64_t id_ = 0;
};

}  // namespace parlowen::engine
