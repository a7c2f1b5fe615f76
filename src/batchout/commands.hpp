#pragma once

#include <string>

#include "base/answer.hpp"
#include "base/args.hpp"

namespace parlowen::batchout {

// batch_open_folder {folder}: creates the output folder; answers its full path.
Answer batch_open_folder(const Args& args);

// batch_write {folder, name, text?, bytes?}: writes the text (or else the bytes) to the output
// file; answers its full path.
Answer batch_write(const Args& args);

// batch_reveal {folder}: opens the output folder in the file manager; answers null.
Answer batch_reveal(const Args& args);

// The task lane of a write: writes into one output folder run one at a time in arrival order,
// because two names that differ only in their last extension share one temporary file and a
// correction may be sent while a run writes its next file.
std::string batch_lane(const Args& args);

}  // namespace parlowen::batchout
