#pragma once

#include <webkit2/webkit2.h>

namespace parlowen {

// Answers a page's folder inputs (`webkitdirectory`) with GTK's folder chooser. WebKitGTK's own
// chooser picks files only, so the page would get no folder and no paths from it; given the
// folder, WebKit lists its files itself, each with its path from the folder. Other file
// inputs keep WebKit's chooser. Set up once per view, before its page loads.
void answer_folder_inputs(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace parlowen
