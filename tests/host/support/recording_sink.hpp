#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/event_sink.hpp"
#include "base/json.hpp"

namespace parlowen::testing {

// Keeps every event in the order it was emitted; safe from any thread.
class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override;

  // Each event's name and its payload as JSON text.
  std::vector<std::pair<std::string, std::string>> events() const;
  // The payloads of the events named `event`.
  std::vector<Json> payloads(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace parlowen::testing
