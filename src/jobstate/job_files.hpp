#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/answer.hpp"
#include "base/file_steps.hpp"

namespace parlowen::jobstate {

// <profile>/.parlowen/jobs
std::filesystem::path jobs_dir();

// The 64-bit hash of the key's UTF-8 bytes as 16 lower-case hex digits, then ".json". The
// multiplier is not FNV-1a's prime: files already on disk were named with this one.
std::string job_file_name(std::string_view key);

// Writes "<name>.part", flushes it to the disk and renames it over the job file, so a reader
// sees the previous complete file or the new one. A failed step leaves the job file as it was.
Result<void> write_job_file(const std::filesystem::path& folder, std::string_view key, std::string_view json,
                            FileSteps& files = posix_file_steps());

// Adds a line feed and `json` at the end of the job file (creating it), flushed to the disk:
// a save of what changed since the last one. A write cut short leaves the earlier lines whole.
Result<void> append_job_file(const std::filesystem::path& folder, std::string_view key, std::string_view json);

// The stored text, or none when the key was never saved.
Result<std::optional<std::string>> read_job_file(const std::filesystem::path& folder, std::string_view key);

// Deletes the job file; a missing one counts as removed.
Result<void> remove_job_file(const std::filesystem::path& folder, std::string_view key);

}  // namespace parlowen::jobstate
