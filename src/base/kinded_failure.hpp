#pragma once

#include <string>
#include <utility>

namespace parlowen {

// A failure's message beside the kind that code branches on; users only ever see the message.
// `Kind` is an enum whose zero value is the kind of every other failure.
template <class Kind>
struct KindedFailure {
  // Implicit, so that failure() and TRY hand plain messages in.
  KindedFailure(std::string message, Kind kind = Kind{}) : message(std::move(message)), kind(kind) {}
  std::string message;
  Kind kind;
};

}  // namespace parlowen
