#pragma once

#include <string>

#include "base/answer.hpp"
#include "base/args.hpp"

namespace parlowen::jobstate {

// job_save {key, json}: stores the text under the key; answers null.
Answer job_save(const Args& args);

// job_append {key, json}: adds the text to the key's job as a line of its own; answers null.
Answer job_append(const Args& args);

// job_load {key}: the stored text, or null when the key was never saved.
Answer job_load(const Args& args);

// job_clear {key}: removes the key's job; answers null.
Answer job_clear(const Args& args);

// The task lane of a job command: commands of one key run one at a time, in arrival order,
// because saves are not awaited and all saves of a key share one temporary file.
std::string job_lane(const Args& args);

}  // namespace parlowen::jobstate
