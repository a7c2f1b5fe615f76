#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/args.hpp"

namespace parlowen {

// The main window's background as its page last reported it, kept in the profile's data folder
// so the next window and web view start in the stored theme instead of a light blank.

// "#rrggbb" from a CSS colour as a page computes it ("rgb(11, 14, 19)") or "#rrggbb"; nothing
// for anything else, a colour with transparency included.
std::optional<std::string> opaque_css_color(std::string_view text);

// Keeps `text` when it is such a colour; a failed write is only reported on standard error.
void store_window_background(std::string_view text);

// Keeps the "background" of a page's report; a report without one is ignored.
void store_page_background(const Payload& payload);

// The stored colour as "#rrggbb", or nothing when none was kept or the file holds something else.
std::optional<std::string> stored_window_background();

}  // namespace parlowen
