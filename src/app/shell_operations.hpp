#pragma once

#include <optional>
#include <string_view>

#include "app/app_context.hpp"
#include "base/invocation.hpp"

namespace parlowen {

// The shell's own operations ("plugin:<area>|<operation>"), checked against the capability
// grant of the calling window. nullopt when `command` is not a shell operation.
std::optional<Answer> shell_operation(const AppContext& context, std::string_view window, std::string_view command);

}  // namespace parlowen
