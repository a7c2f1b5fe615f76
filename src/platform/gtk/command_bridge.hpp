#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace parlowen {

// The script every page of this shell gets, calling through the script-message handler with
// the invoke key `key`.
std::string gtk_bridge_script(const std::string& key, bool software_compositing);

// A script as a content security policy allows it: "'sha256-…'".
std::string sha256_source(const std::string& text);

// A reply handle that may be answered from a posted closure.
struct ReplyHandle {
  WebKitScriptMessageReply* reply;
  explicit ReplyHandle(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  ~ReplyHandle() { webkit_script_message_reply_unref(reply); }
};

}  // namespace parlowen
