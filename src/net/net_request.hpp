#pragma once

#include <string>
#include <string_view>

#include "base/answer.hpp"
#include "base/args.hpp"
#include "base/json.hpp"
#include "net/net_context.hpp"
#include "net/perform_request.hpp"

namespace parlowen::net {

// Reads the `req` value in either of its two shapes; the failure is the reason text only.
Result<NetRequest> read_net_request(const Json& value);

// PARLOWEN_ORIGIN when it is set, read afresh on every call; else the site.
std::string allowed_origin();

Json net_response_json(const NetResponse& response);

// The `net_request` command, run on a task.
Answer net_request(NetContext context, const Args& args);

}  // namespace parlowen::net
