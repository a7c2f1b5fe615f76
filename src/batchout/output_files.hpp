#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/answer.hpp"
#include "base/file_steps.hpp"

namespace parlowen::batchout {

// <profile>/Documents/Parlowen when the profile holds a Documents folder (links followed), else
// <profile>/Parlowen. Worked out afresh on every call and never created on its own.
std::filesystem::path batch_root();

// The root joined with the sanitised folder name: never outside the root.
std::filesystem::path output_folder(std::string_view folder);

// The file's path with ".part~" added. No output name can take it, as sanitised names hold no
// "~": an output named "c.part" is neither renamed away by the write of "c.txt" nor truncated
// in place by its own next write.
std::filesystem::path temporary_path(const std::filesystem::path& file);

// Creates the output folder with its missing parents; answers its path.
Result<std::filesystem::path> open_output_folder(std::string_view folder, FileSteps& files = posix_file_steps());

// Writes `content` to the temporary file, flushes it to the disk and renames it over the
// output file, so an earlier file of that name stays whole until the new one is complete.
// No content fails with "nothing to write" after the temporary file was opened. Answers the
// output file's path; every message names that path, never the temporary one.
Result<std::filesystem::path> write_output_file(std::string_view folder, std::string_view name,
                                                const std::optional<std::string>& content,
                                                FileSteps& files = posix_file_steps());

}  // namespace parlowen::batchout
