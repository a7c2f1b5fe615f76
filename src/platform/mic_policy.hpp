#pragma once

#include <span>
#include <string>
#include <string_view>

namespace parlowen {

/**
 * The host of a requesting page's URI for the microphone policy: the text after the first
 * "://" up to "/", "?" or "#", without a user part (up to the last "@") or a port, ASCII
 * lower-cased. Empty when the URI has no "://" or no host.
 */
std::string permission_request_host(std::string_view uri);

/** Whether a microphone request from `uri` is allowed at once: its host is one of `allowed`. */
bool microphone_request_allowed(std::string_view uri, std::span<const std::string> allowed);

/** The one line on standard error a policy that could not be installed leaves; start-up goes on. */
void report_permission_policy_failure(std::string_view reason);

}  // namespace parlowen
