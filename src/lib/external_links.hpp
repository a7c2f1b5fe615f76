#pragma once

#include "lib/dispatcher.hpp"

namespace parlowen {

// Opens a secure web link in the default browser; anything else is refused.
Answer open_external(App& app, const Args& args, const Invocation& call);

}  // namespace parlowen
