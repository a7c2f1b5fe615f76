#pragma once

#include <string_view>

namespace parlowen {

// Whether fontconfig gives the web view this family itself, or a font configured to stand
// for it (a strong alias), rather than its usual fallback for a missing name. Answers are
// kept for the life of the process; callable from any thread.
bool font_family_installed(std::string_view family);

}  // namespace parlowen
