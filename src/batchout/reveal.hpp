#pragma once

#include <filesystem>

#include "base/answer.hpp"

namespace parlowen::batchout {

// Starts the desktop's opener, `xdg-open` from PATH, with the folder as its one argument, and
// waits a few seconds for its verdict: a failed exit is a failure carrying what it wrote on
// standard error, one still running by then counts as opened. Only a folder is handed over:
// for a file the opener would start that file's default program.
Result<void> reveal_folder(const std::filesystem::path& folder);

}  // namespace parlowen::batchout
