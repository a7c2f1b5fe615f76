#pragma once

namespace parlowen {

// Where the windows' pages are served from: the shell's own URI scheme.
inline constexpr const char* kPageOrigin = "parlowen://localhost/";

}  // namespace parlowen
