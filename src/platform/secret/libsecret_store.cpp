#include "platform/secret/libsecret_store.hpp"

#include <libsecret/secret.h>

#include "platform/glib/glib_owner.hpp"

namespace parlowen {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "app.parlowen.Desktop",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Wiped before it is freed.
using SecretText = std::unique_ptr<gchar, GlibFree<secret_password_free>>;

std::string error_text(std::string_view what, const GError* error) {
  return std::string(what) + ": " + (error != nullptr && error->message != nullptr ? error->message : "unknown failure");
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(std::string_view name) override {
    GError* raw = nullptr;
    const std::string key(name);
    SecretText secret(secret_password_lookup_sync(schema(), nullptr, &raw, "entry", key.c_str(), nullptr));
    const GErrorOwner error(raw);
    if (error) return failure(error_text("secret store read", error.get()));
    if (!secret) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(secret.get())};
  }

  Result<void> write(std::string_view name, std::string_view secret) override {
    GError* raw = nullptr;
    const std::string key(name);
    const std::string value(secret);
    const std::string label = "Parlowen " + key;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &raw,
                               "entry", key.c_str(), nullptr);
    const GErrorOwner error(raw);
    if (error) return failure(error_text("secret store write", error.get()));
    return {};
  }

  Result<void> remove(std::string_view name) override {
    GError* raw = nullptr;
    const std::string key(name);
    secret_password_clear_sync(schema(), nullptr, &raw, "entry", key.c_str(), nullptr);
    const GErrorOwner error(raw);
    if (error) return failure(error_text("secret store delete", error.get()));
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_libsecret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace parlowen
