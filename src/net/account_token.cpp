#include "net/account_token.hpp"

#include "base/try.hpp"

namespace parlowen::net {

namespace {

Result<SecretStore*> secret_store(NetContext context, const Args& args) {
  if (context.secrets == nullptr) return failure(std::string(args.command()) + ": no protected store on this system");
  return context.secrets;
}

}  // namespace

// The token itself never appears in an answer other than the read, nor in any message.

Answer account_token_get(NetContext context, const Args& args) {
  SecretStore* store = TRY(secret_store(context, args));
  const auto token = TRY(store->read(kAccountTokenEntry));
  return token ? Json(*token) : Json(nullptr);
}

Answer account_token_set(NetContext context, const Args& args) {
  SecretStore* store = TRY(secret_store(context, args));
  const auto token = TRY(args.string("token"));
  if (token.empty()) return failure("the account token is empty");
  TRY(store->write(kAccountTokenEntry, token));
  return Json(nullptr);
}

Answer account_token_delete(NetContext context, const Args& args) {
  SecretStore* store = TRY(secret_store(context, args));
  TRY(store->remove(kAccountTokenEntry));
  return Json(nullptr);
}

}  // namespace parlowen::net
