#pragma once

#include "base/answer.hpp"
#include "base/args.hpp"
#include "net/net_context.hpp"

namespace parlowen::net {

// The store entry that holds the account token.
inline constexpr std::string_view kAccountTokenEntry = "account-token";

// {} → the stored token, or null when none is stored.
Answer account_token_get(NetContext context, const Args& args);
// {token} → null.
Answer account_token_set(NetContext context, const Args& args);
// {} → null; deleting what is not stored succeeds.
Answer account_token_delete(NetContext context, const Args& args);

}  // namespace parlowen::net
