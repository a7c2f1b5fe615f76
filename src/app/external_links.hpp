#pragma once

#include "base/answer.hpp"
#include "base/args.hpp"
#include "platform/shell.hpp"

namespace parlowen {

// Opens a secure web link in the default browser; anything else is refused.
Answer open_external(Shell& shell, const Args& args);

}  // namespace parlowen
