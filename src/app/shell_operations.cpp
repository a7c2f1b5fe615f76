/*
 * Answers commands that start with "plugin:" and leaves all others to the caller by returning
 * nullopt. Only the version query can succeed, and only for a window holding the grant; the rest
 * get a refusal.
 */
#include "app/shell_operations.hpp"

#include <string>

namespace parlowen {

namespace {
constexpr std::string_view kPrefix = "plugin:";
}

std::optional<Answer> shell_operation(const AppContext& context, std::string_view window, std::string_view command) {
  if (command.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view operation = command.substr(kPrefix.size());
  const auto bar = operation.find('|');
  if (bar == std::string_view::npos) return failure("plugin " + std::string(operation) + " not found");
  const std::string area(operation.substr(0, bar));
  std::string name(operation.substr(bar + 1));

  if (area == "app" && name == "version") {
    if (!capability_allows(context.capability, window, "app:default")) {
      return failure("app.version not allowed on window \"" + std::string(window) + "\"");
    }
    return Json(context.app_version);
  }
  // Every other operation is outside what the pages are granted.
  for (auto& c : name) {
    if (c == '_') c = '-';
  }
  return failure(area + "." + std::string(operation.substr(bar + 1)) + " not allowed. Permissions associated with this command: " +
                 area + ":allow-" + name);
}

}  // namespace parlowen
