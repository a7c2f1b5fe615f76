// The account token in the protected store: libsecret's file backend in a private folder, so
// no test touches the user's keyring, and the three token commands through the dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "host/support/fake_shell.hpp"
#include "platform/secret/libsecret_store.hpp"

namespace parlowen {
namespace {

// libsecret picks its backend once per process, so the file backend is chosen before main.
// The path is never destroyed: a static path would be gone before the exit handler that
// removes the folder runs, and the folder would be left behind.
const std::filesystem::path& keyring_folder() {
  static const std::filesystem::path* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "parlowen-secret-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    auto* path = new std::filesystem::path(made != nullptr ? made : pattern);
    ::setenv("SECRET_BACKEND", "file", 1);
    ::setenv("SECRET_FILE_TEST_PATH", (*path / "keyring").c_str(), 1);
    ::setenv("SECRET_FILE_TEST_PASSWORD", "test-only", 1);
    std::atexit([] { std::filesystem::remove_all(keyring_folder()); });
    return path;
  }();
  return *folder;
}
const bool kFileBackendChosen = !keyring_folder().empty();

TEST(LibsecretStore, WritesReadsReplacesAndRemovesOneEntry) {
  ASSERT_TRUE(kFileBackendChosen);
  auto store = make_libsecret_store();
  auto nothing = store->read("test-entry");
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_FALSE(nothing->has_value());
  ASSERT_TRUE(store->write("test-entry", "first").has_value());
  ASSERT_TRUE(store->write("test-entry", "second \xc3\xa9").has_value());
  ASSERT_TRUE(store->write("other-entry", "other").has_value());
  EXPECT_EQ(store->read("test-entry").value(), std::optional<std::string>("second \xc3\xa9"));
  // A second store object, as after a restart, reads what the first one wrote.
  EXPECT_EQ(make_libsecret_store()->read("other-entry").value(), std::optional<std::string>("other"));
  ASSERT_TRUE(store->remove("test-entry").has_value());
  EXPECT_FALSE(store->read("test-entry").value().has_value());
  EXPECT_TRUE(store->remove("test-entry").has_value()) << "removing what is gone succeeds";
  EXPECT_EQ(store->read("other-entry").value(), std::optional<std::string>("other"));
  EXPECT_TRUE(std::filesystem::exists(keyring_folder() / "keyring"));
}

// A store whose every call fails, as a locked or missing keyring does.
class BrokenStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(std::string_view) override { return failure("secret store read: locked"); }
  Result<void> write(std::string_view, std::string_view) override { return failure("secret store write: locked"); }
  Result<void> remove(std::string_view) override { return failure("secret store delete: locked"); }
};

class TokenCommands : public ::testing::Test {
 protected:
  Answer call(const std::string& command, const Json& payload = Json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    Invocation invocation{command, Payload{payload, false}, "main", Responder([promise](const Answer& a) { promise->set_value(a); })};
    EXPECT_TRUE(dispatch_command(app, invocation));
    return promise->get_future().get();
  }

  std::unique_ptr<SecretStore> store = make_libsecret_store();
  testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  App app{shell, context, &runtime, nullptr, nullptr, nullptr, store.get()};
};

TEST_F(TokenCommands, KeepTheTokenAcrossCallsAndForgetItOnDelete) {
  EXPECT_EQ(call("account_token_delete"), Answer(Json(nullptr)));
  EXPECT_EQ(call("account_token_get"), Answer(Json(nullptr)));
  EXPECT_EQ(call("account_token_set", {{"token", "tok-123"}}), Answer(Json(nullptr)));
  EXPECT_EQ(call("account_token_get"), Answer(Json("tok-123")));
  EXPECT_EQ(call("account_token_set", {{"token", ""}}), Answer(failure("the account token is empty")));
  EXPECT_EQ(call("account_token_set", Json::object()),
            Answer(failure("invalid args `token` for command `account_token_set`: command account_token_set missing required key token")));
  EXPECT_EQ(call("account_token_get"), Answer(Json("tok-123")));
  EXPECT_EQ(call("account_token_delete"), Answer(Json(nullptr)));
  EXPECT_EQ(call("account_token_get"), Answer(Json(nullptr)));
}

TEST_F(TokenCommands, PassOnTheStoresFailureWithoutTheToken) {
  BrokenStore broken;
  app.secrets = &broken;
  EXPECT_EQ(call("account_token_get"), Answer(failure("secret store read: locked")));
  auto written = call("account_token_set", {{"token", "tok-secret"}});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().find("tok-secret"), std::string::npos);
  EXPECT_EQ(call("account_token_delete"), Answer(failure("secret store delete: locked")));
}

}  // namespace
}  // namespace parlowen
