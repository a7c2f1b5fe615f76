#include "engine/engine_core.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "base/render_node.hpp"

namespace parlowen::engine {

EngineCore::Guard::Guard(EngineCore& core)
    : core_(core), lock_(core.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

EngineCore::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) core_.poisoned_ = true;
}

EngineCore::EngineCore(EngineConfig config) : config_(std::move(config)) {}

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept {
  if (this != &other) {
    if (core_ != nullptr) core_->unwatch(id_);
    core_ = std::exchange(other.core_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

ProcessWatch::~ProcessWatch() {
  if (core_ != nullptr) core_->unwatch(id_);
}

ProcessWatch EngineCore::watch(const ChildProcess& child) {
  UniqueFd handle = child.duplicate_handle();
  std::lock_guard lock(watched_mutex_);
  if (closing_.load()) {
    kill_by_handle(handle);
    return ProcessWatch();
  }
  const std::uint64_t id = next_watch_++;
  watched_.emplace(id, std::move(handle));
  return ProcessWatch(this, id);
}

void EngineCore::unwatch(std::uint64_t id) {
  std::lock_guard lock(watched_mutex_);
  watched_.erase(id);
}

void EngineCore::close() {
  std::lock_guard lock(watched_mutex_);
  closing_.store(true);
  for (const auto& [id, handle] : watched_) kill_by_handle(handle);
}

bool EngineCore::graphics_card() const {
  return config_.graphics_card ? config_.graphics_card() : has_render_node("/dev/dri");
}

void EngineCore::diagnostic(std::string_view line) const {
  if (config_.diagnostic) {
    config_.diagnostic(line);
    return;
  }
  std::string text(line);
  text.push_back('\n');
  std::fputs(text.c_str(), stderr);
}

}  // namespace parlowen::engine
