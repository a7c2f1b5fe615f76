#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace parlowen {

// Tells whether the web view would find a font family on this machine.
using FontFamilyInstalled = std::function<bool(std::string_view family)>;

// Drops the named families this machine lacks from the stylesheet's font stack tokens
// (`--cb-font-*`), keeping the order and the generic families the web view maps to fonts of
// its own (`system-ui` and the `ui-` keywords are checked like names). The web view resolves each
// family of a stack for every font size and weight a page uses, so a missing name costs a
// font lookup each time without changing what is drawn. A stack that is not a plain list of
// names is left as it is.
std::string keep_installed_fonts(std::string_view css, const FontFamilyInstalled& installed);

}  // namespace parlowen
