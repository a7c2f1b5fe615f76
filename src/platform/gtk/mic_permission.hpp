#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace parlowen {

/**
 * Answers `view`'s microphone requests itself: a request from one of the application's local
 * hosts ("localhost", "127.0.0.1", `own_host`) is allowed at once; every other request, and
 * every request for another device, is left to the web view. Also turns on the capture and
 * recording the voice input needs.
 */
void install_microphone_permission(WebKitWebView* view, const std::string& own_host);

}  // namespace parlowen
