#pragma once

#include <string>
#include <string_view>

namespace parlowen {

// The call the bridge makes when the primary button goes down on an element carrying the
// drag attribute (data-parlowen-drag-region) itself, not a control inside it: the shell then
// lets the user move the window by it. No command of the table has this name.
inline constexpr std::string_view kStartWindowDrag = "shell:start-window-drag";

// Sent once by a page that has marked its first paint ("parlowen:first-paint"), so a shell can
// hold start-up work the first frame does not need until then. Not a command of the table.
inline constexpr std::string_view kPagePainted = "shell:page-painted";

// Sent after the first paint and on every change of theme with the page's computed background
// ({"background": "rgb(…)"}); the main window's is kept for the next start. Not a command of the table.
inline constexpr std::string_view kPageBackground = "shell:page-background";

// The script every shell injects into its pages: it defines window.__PARLOWEN_IPC__ over a
// transport. `transport` is a JavaScript expression of a function (message) => Promise of the
// answer envelope (text or object); `invoke_key` is attached to every call. `after` runs once
// the bridge object exists (the test shell starts its event stream there). With
// `software_compositing` (software_compositing.hpp) the pages are told that each frame of an
// animation costs a core, so they keep a run's motion still and draw its progress a few times
// a second (window.__PARLOWEN_SOFTWARE_COMPOSITING__).
std::string bridge_script(std::string_view invoke_key, std::string_view transport, std::string_view after = "",
                          bool software_compositing = false);

}  // namespace parlowen
