#include "engine/engine_core.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace parlowen::engine {

EngineCore::Guard::Guard(EngineCore& core)
    : core_(core), lock_(core.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

EngineCore::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) core_.poisoned_ = true;
}

EngineCore::EngineCore(EngineConfig config) : config_(std::move(config)) {}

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
