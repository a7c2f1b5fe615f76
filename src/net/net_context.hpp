#pragma once

#include <string_view>

#include "platform/shell.hpp"

namespace parlowen::net {

// What the relay and the account token commands work with.
struct NetContext {
  // The protected store of the account token; null where the system has none.
  SecretStore* secrets = nullptr;
  // Sent with every relayed request.
  std::string_view app_version;
};

}  // namespace parlowen::net
