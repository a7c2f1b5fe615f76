#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/answer.hpp"

namespace parlowen::engine {

// Every locator reads the environment and the file system afresh; nothing is cached, so the
// installer's and uninstaller's changes count from the next call on.

std::filesystem::path engine_dir();
std::filesystem::path legacy_engine_dir();

std::optional<std::filesystem::path> find_engine_cli();
std::optional<std::filesystem::path> find_model();
std::optional<std::filesystem::path> find_judge();

struct InstalledEngine {
  std::filesystem::path cli;
  std::filesystem::path model;
};

// The engine executable and the translation model, or the message naming the missing one.
Result<InstalledEngine> installed_engine();

// PARLOWEN_GPU_LAYERS, or DEFAULT_GPU_LAYERS when unset or unreadable.
std::uint32_t requested_gpu_layers();
std::uint32_t parse_gpu_layers(std::optional<std::string_view> value);

// The layer count a daemon start asks for: requested_gpu_layers, except 0 on a machine without
// a graphics card unless PARLOWEN_GPU_LAYERS names a count.
std::uint32_t gpu_layers_to_ask(bool graphics_card);

// An environment variable as text; one that is unset or not UTF-8 counts as unset.
std::optional<std::string> env_text(const char* name);

}  // namespace parlowen::engine
