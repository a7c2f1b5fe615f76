#pragma once

#include <functional>
#include <memory>

#include "app/app_context.hpp"
#include "platform/shell.hpp"

namespace parlowen {

using ShellBuilder = std::function<Result<std::unique_ptr<Shell>>(const ShellConfig& config)>;

// Assembles the host on a shell and runs its event loop; returns the process's exit code.
int run_app(const ShellBuilder& build_shell, const EmbeddedAssets& assets);

// A thread that could not be made is a failed start; a context that failed is a fault of the
// built-in configuration.
enum class ContextFault { ThreadNotCreated, GenerationFailed };

struct ContextFailure {
  std::string message;
  ContextFault fault;
};

// Calls generate_app_context on a thread with an 8 MiB stack and waits for it.
tl::expected<AppContext, ContextFailure> build_app_context_on_thread(const EmbeddedAssets& assets);

inline constexpr int kConfigurationFailureExitCode = 101;
inline constexpr int kStartFailureExitCode = 1;

}  // namespace parlowen
