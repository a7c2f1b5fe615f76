/*
 * Finds the engine program and the model files, and works out how many GPU layers to ask for. An
 * environment override is tried first, then the current folder and the older one. An override that
 * names nothing existing is not reported as an error; the search simply goes on to the folders.
 * `installed_engine` joins the program and model lookups into one answer.
 */
#include "engine/locate.hpp"

#include <charconv>
#include <cstdlib>
#include <sys/stat.h>

#include "engine/constants.hpp"
#include "base/text.hpp"
#include "base/profile.hpp"

namespace parlowen::engine {

namespace {

// Follows symbolic links, so a link counts with its target's size and a dangling one as missing.
// Any other failure also reads as missing.
std::optional<struct stat> metadata(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool path_exists(const std::filesystem::path& path) { return metadata(path).has_value(); }

// Compares the size alone, without reading the content; a file cut short while being copied is
// passed over.
bool complete(const std::filesystem::path& path, std::uint64_t bytes) {
  auto info = metadata(path);
  return info && static_cast<std::uint64_t>(info->st_size) == bytes;
}

// An override that exists wins whatever its size; otherwise the first complete file in the folders.
std::optional<std::filesystem::path> find_model_file(const char* variable, std::string_view name,
                                                     std::uint64_t bytes) {
  if (auto override_path = env_text(variable); override_path && path_exists(*override_path)) {
    return std::filesystem::path(*override_path);
  }
  // A file of the wrong size in the first folder does not hide a complete one in the second.
  for (const auto& folder : {engine_dir(), legacy_engine_dir()}) {
    auto candidate = folder / name;
    if (complete(candidate, bytes)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  // Copied, because a later change to the environment may invalidate the pointer `getenv` gave.
  return std::string(value);
}

std::filesystem::path engine_dir() { return data_dir() / "engine"; }

std::filesystem::path legacy_engine_dir() { return profile_dir() / ".yavun" / "translate"; }

std::optional<std::filesystem::path> find_engine_cli() {
  if (auto override_path = env_text("PARLOWEN_ENGINE_CLI"); override_path && path_exists(*override_path)) {
    return std::filesystem::path(*override_path);
  }
  // Names outrank folders: the preferred build in the older folder beats a lesser one in the new.
  for (std::string_view name : ENGINE_NAMES) {
    for (const auto& folder : {engine_dir(), legacy_engine_dir()}) {
      auto candidate = folder / name;
      if (path_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_model() {
  return find_model_file("PARLOWEN_ENGINE_MODEL", MODEL_FILE, MODEL_BYTES);
}

std::optional<std::filesystem::path> find_judge() {
  return find_model_file("PARLOWEN_ENGINE_JUDGE", JUDGE_FILE, JUDGE_BYTES);
}

// One leading plus is accepted: "+12" gives 12, while "-1", "+" and "4294967296", which is one too
// large for 32 bits, give the default.
std::uint32_t parse_gpu_layers(std::optional<std::string_view> value) {
  if (!value) return DEFAULT_GPU_LAYERS;
  std::string_view digits = trim_space(*value);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return DEFAULT_GPU_LAYERS;
  std::uint32_t count = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // `from_chars` stops at the first character that is not a digit without calling it an error:
  // "12x" yields 12 with `end` at the "x", so the end must be tested too.
  if (error != std::errc() || end != digits.data() + digits.size()) return DEFAULT_GPU_LAYERS;
  return count;
}

std::uint32_t requested_gpu_layers() {
  auto value = env_text("PARLOWEN_GPU_LAYERS");
  // The view borrows from `value`, which lives until the call has returned.
  return parse_gpu_layers(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::uint32_t gpu_layers_to_ask(bool graphics_card) {
  // No layer can go to a card that is not there; the start and the status would otherwise
  // claim layers on it whenever the engine accepts the count without using it.
  if (!graphics_card && !env_text("PARLOWEN_GPU_LAYERS")) return 0;
  // A set variable counts even without a card: 8 still asks for 8 layers.
  return requested_gpu_layers();
}

Result<InstalledEngine> installed_engine() {
  auto cli = find_engine_cli();
  // The program is looked for first, so when both are missing only the program is named.
  if (!cli) return failure("the translation engine is not installed");
  auto model = find_model();
  if (!model) return failure("the translation model is not installed");
  return InstalledEngine{std::move(*cli), std::move(*model)};
}

}  // namespace parlowen::engine
