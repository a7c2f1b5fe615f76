/*
 * Stores each event as a name and JSON text under a mutex, and parses the text again when payloads
 * are asked for.
 */
#include "host/support/recording_sink.hpp"

namespace parlowen::testing {

void RecordingSink::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), to_json_text(payload));
}

std::vector<std::pair<std::string, std::string>> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Json> RecordingSink::payloads(std::string_view event) const {
  std::vector<Json> found;
  // Works on the copy from events(), so parsing runs without the lock.
  for (const auto& [name, payload] : events()) {
    if (name == event) found.push_back(Json::parse(payload));
  }
  return found;
}

}  // namespace parlowen::testing
