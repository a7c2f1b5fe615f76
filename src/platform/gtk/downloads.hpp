#pragma once

#include <webkit2/webkit2.h>

#include "platform/shell.hpp"

namespace parlowen {

// Saves every download a page starts (the Save buttons of the tabs) into the user's Downloads
// folder under its suggested name, never over an existing file. Each saved file is told to the
// pages as "download-saved" with the name the page asked for and the path it got, so a page can
// say where it went; `shell` outlives `context`.
void save_downloads_in_user_folder(WebKitWebContext* context, Shell& shell);

}  // namespace parlowen
